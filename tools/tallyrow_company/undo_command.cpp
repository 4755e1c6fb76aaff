/*
 * Runs the undo subcommand, which takes one journalled change back. It first checks the folder,
 * --user and --change arguments, then confirms the folder holds a company store before logging in.
 * With --dry-run it only asks EmbeddedStockData::PlanUndo for the plan and prints it. Otherwise
 * UndoChange carries out the undo and fills in the same UndoPlan, and the printed report comes
 * from that plan. Refusals and login failures exit 1. A company that cannot be read, a
 * ComponentError, or a report that cannot be written exits 2.
 */
#include "command_line.h"

#include "sage/company_opening.h"
#include "sage/embedded_stock_data.h"
#include "shared/paths.h"
#include "shared/printable_text.h"

#include <climits>
#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kUndoUsage =
    "Usage: tallyrow-company undo DIR --change N --user NAME [--password-stdin]\n"
    "                             [--dry-run]\n"
    "\n"
    "Takes change N of the journal back: every field it wrote (transaction fields,\n"
    "product fields, period figures) gets its old value again, all or nothing, as\n"
    "one change of kind \"undo\" that is journalled and can itself be undone.\n"
    "Logs in as 'open' does, so it is refused while NAME is logged in elsewhere.\n"
    "It is refused, and nothing is written, when a later change wrote any of\n"
    "those fields (naming that change, its user and time), when the change was\n"
    "undone already, when it changed what the company allows, when it is an older\n"
    "row of a company made by an earlier version (it may be a part of its save\n"
    "only), or when the journal does not hold it whole and sound.\n"
    "\n"
    "  --change N          the change number, as 'journal' lists it\n"
    "  --user NAME         the user to log in as, whom the journal names\n"
    "  --password-stdin    read the password from the first line of standard input\n"
    "                      (default: blank)\n"
    "  --dry-run           print what would be written back and write nothing\n"
    "\n"
    "Exit status: 0 undone (or, with --dry-run, it could be), 1 refused (the undo\n"
    "or the login), 2 the company cannot be read or wrong usage.\n";

std::string Printable(const std::string& text) {
    return MKesLib::PrintableText(text);
}

// Writes one line for each field written back, shaped "  TABLE KEY FIELD: now -> back", with every
// part escaped.
void PrintWrites(const Sage::UndoPlan& plan) {
    for (const Sage::UndoWrite& write : plan.Writes)
        std::cout << "  " << Printable(write.Table) << ' ' << Printable(write.RecordKey) << ' '
                  << Printable(write.Field) << ": " << Printable(write.Now) << " -> "
                  << Printable(write.Back) << '\n';
}

// Lists on standard error every reason the plan gives for refusing, and always returns the refusal
// exit status.
int Refused(long long change, const Sage::UndoPlan& plan) {
    std::cerr << "tallyrow-company undo: change " << change << " cannot be undone; nothing was "
              << "written:\n";
    for (const std::string& reason : plan.Refusals)
        std::cerr << "  " << Printable(reason) << '\n';
    return kExitFailure;
}

std::string Description(const Sage::UndoPlan& plan) {
    return "change " + std::to_string(plan.Change) + " (" + Printable(plan.Kind) + " by " +
           Printable(plan.UserName) + ", " + Printable(plan.ChangedAt) + ")";
}

// Flushes so that a write failure shows up now. Exit 2 then means only that the report was lost,
// even when the undo itself has already happened.
int Written() {
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tallyrow-company undo: the report could not be written to standard output\n";
        return kExitUnreadable;
    }
    return kExitOk;
}

} // namespace

int UndoCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed = line.Parse(arguments, {"--user", "--change"},
                                                  {"--password-stdin", "--dry-run", "--help"});
        !parsed.Ok())
        return RefuseUsage("undo", parsed.Reason(), kUndoUsage);
    // The usage text goes through Written, so "undo --help" also exits 2 when standard output
    // refuses it.
    if (line.Has("--help")) {
        std::cout << kUndoUsage;
        return Written();
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("undo", "give one company folder", kUndoUsage);
    const auto user = line.Value("--user");
    if (!user || user->empty())
        return RefuseUsage("undo", "--user is needed", kUndoUsage);
    const auto changeText = line.Value("--change");
    if (!changeText)
        return RefuseUsage("undo", "--change is needed", kUndoUsage);
    // WholeNumber only allows 1 up to LLONG_MAX, so "0", "-3" or "abc" are refused as usage errors
    // before the company is touched.
    const auto change = WholeNumber(*changeText, 1, LLONG_MAX);
    if (!change)
        return RefuseUsage(
            "undo", "--change must be a change number (1 or more), not " + Printable(*changeText),
            kUndoUsage);
    // The password line is read only after every usage check has passed; without --password-stdin
    // the password is blank.
    const std::string password = line.Has("--password-stdin") ? ReadPasswordLine() : "";

    const std::string folder = MKesLib::NormalisedDataPath(line.Positional().front());
    // A folder with no company store is reported as unreadable (exit 2) here, instead of later as
    // a failed login (exit 1).
    if (const auto where = Sage::FindCompanyStore(folder); !where.Ok()) {
        std::cerr << "tallyrow-company undo: " << Printable(where.Reason()) << "\n";
        return kExitUnreadable;
    }
    Sage::EmbeddedStockData company;
    // The try covers login, planning and undoing, so a ComponentError from any of them ends with
    // exit 2 and the "Nothing was undone" note.
    try {
        if (!company.Login(folder, *user, password)) {
            std::cerr << "tallyrow-company undo: " << Printable(company.GetLastError()) << "\n";
            return kExitFailure;
        }
        // A dry run goes through PlanUndo only, so it never calls UndoChange.
        if (line.Has("--dry-run")) {
            const Sage::UndoPlan plan = company.PlanUndo(*change);
            if (plan.Refused())
                return Refused(*change, plan);
            std::cout << "Undoing " << Description(plan) << " would write back "
                      << plan.Writes.size() << (plan.Writes.size() == 1 ? " field" : " fields")
                      << " (nothing was written):\n";
            PrintWrites(plan);
            return Written();
        }
        Sage::UndoPlan plan;
        // When UndoChange fails, a plan that holds refusals is reported reason by reason. Any
        // other failure uses the company's last error, and both exit 1.
        if (!company.UndoChange(*change, plan)) {
            if (plan.Refused())
                return Refused(*change, plan);
            std::cerr << "tallyrow-company undo: " << Printable(company.GetLastError()) << "\n";
            return kExitFailure;
        }
        // UndoneAs is the journal number of the new "undo" change, which can itself be passed to
        // --change later.
        std::cout << "Undid " << Description(plan) << " as change " << plan.UndoneAs
                  << ", writing back " << plan.Writes.size()
                  << (plan.Writes.size() == 1 ? " field" : " fields") << ":\n";
        PrintWrites(plan);
        return Written();
    } catch (const Sage::ComponentError& failure) {
        std::cerr << "tallyrow-company undo: " << Printable(failure.what())
                  << "\nNothing was undone.\n";
        return kExitUnreadable;
    }
}

} // namespace CompanyTool
