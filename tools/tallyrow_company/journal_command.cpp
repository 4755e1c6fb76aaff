#include "command_line.h"

#include "exchange/csv_writer.h"
#include "integrity/company_records.h"
#include "shared/printable_text.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr int kExitUnreadable = 2;

constexpr const char* kJournalUsage =
    "Usage: tallyrow-company journal DIR [--csv]\n"
    "\n"
    "Lists the audit trail of the company, oldest change first: one line per\n"
    "changed field with its change number, the change's kind (save, repair,\n"
    "import or undo), its time (UTC), user, table, record, field, old value and\n"
    "new value, separated by tabs. The rows of one save, repair, import or undo\n"
    "share one change number; undo takes a change back by its number. Tabs, line ends and "
    "backslashes inside values\n"
    "are written as \\t, \\n, \\r and \\\\, other control characters as \\xNN (C1\n"
    "controls as \\u0080..\\u009F) and bytes that are not UTF-8 as \\xNN. With\n"
    "--csv: the same columns as CSV with a header row, values as stored. The\n"
    "company is only read.\n"
    "\n"
    "Exit status: 0 listed, 2 the company cannot be read or wrong usage.\n";

// One value per column, whatever characters a user typed into it, and none
// that a terminal would act on.
std::string Escaped(const std::string& text) {
    return MKesLib::PrintableText(text);
}

} // namespace

int JournalCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::string error;
    if (!line.Parse(arguments, {}, {"--help", "--csv"}, error) ||
        (!line.Has("--help") && line.Positional().size() != 1)) {
        std::cerr << "tallyrow-company journal: "
                  << (error.empty() ? std::string("give one company folder") : error) << "\n\n"
                  << kJournalUsage;
        return kExitUsage;
    }
    if (line.Has("--help")) {
        std::cout << kJournalUsage;
        return kExitOk;
    }
    std::string note;
    const auto entries = Integrity::ReadJournal(line.Positional().front(), error, &note);
    if (!entries) {
        std::cerr << "tallyrow-company journal: " << MKesLib::PrintableText(error) << "\n";
        return kExitUnreadable;
    }
    if (!note.empty())
        std::cerr << "tallyrow-company journal: " << MKesLib::PrintableText(note) << "\n";
    if (line.Has("--csv")) {
        std::string text;
        Exchange::AppendCsvRecord(text, {"CHANGE_NUMBER", "CHANGE_KIND", "CHANGED_AT", "USER_NAME",
                                         "TABLE_NAME", "RECORD_KEY", "FIELD_NAME", "OLD_VALUE",
                                         "NEW_VALUE"});
        for (const Integrity::JournalEntry& entry : *entries)
            Exchange::AppendCsvRecord(text, {std::to_string(entry.ChangeNumber), entry.ChangeKind,
                                             entry.ChangedAt, entry.UserName, entry.Table,
                                             entry.RecordKey, entry.Field, entry.OldValue,
                                             entry.NewValue});
        std::cout << text;
        return kExitOk;
    }
    std::cout << "CHANGE_NUMBER\tCHANGE_KIND\tCHANGED_AT\tUSER_NAME\tTABLE_NAME\tRECORD_KEY\t"
                 "FIELD_NAME\tOLD_VALUE\tNEW_VALUE\n";
    for (const Integrity::JournalEntry& entry : *entries)
        std::cout << entry.ChangeNumber << '\t' << Escaped(entry.ChangeKind) << '\t'
                  << Escaped(entry.ChangedAt) << '\t' << Escaped(entry.UserName) << '\t'
                  << Escaped(entry.Table) << '\t' << Escaped(entry.RecordKey) << '\t'
                  << Escaped(entry.Field) << '\t' << Escaped(entry.OldValue) << '\t'
                  << Escaped(entry.NewValue) << '\n';
    return kExitOk;
}

} // namespace CompanyTool
