/*
 * Implements the allow command. Without --quantity it only reads a company folder and prints
 * whether the Quantity of a stock transaction may be corrected. With --quantity yes or no it logs
 * in as a user and stores the new permission. Arguments are checked before anything is opened, and
 * store and component exceptions become exit status 1. Every text from outside goes through
 * PrintableText before it reaches the terminal.
 */
#include "command_line.h"

#include "sage/company_permissions.h"
#include "sage/stock_data.h"
#include "sage/store_connection.h"
#include "sage/store_session.h"
#include "shared/printable_text.h"

#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kAllowUsage =
    "Usage: tallyrow-company allow DIR [--quantity yes|no] [--user NAME] [--password-stdin]\n"
    "\n"
    "Says what the company in DIR allows to be corrected beyond the program's\n"
    "Options, or changes it. The permission is kept in the company itself, so it\n"
    "holds on every computer, and each change is in the company's journal under\n"
    "the user who made it.\n"
    "\n"
    "  --quantity yes|no   allow (or no longer allow) the Quantity of a stock\n"
    "                      transaction to be corrected in edit mode; a goods-out\n"
    "                      quantity moves the product's period figures with it.\n"
    "                      Type and Qty Used can never be corrected.\n"
    "  --user NAME         the user who makes the change (default MANAGER)\n"
    "  --password-stdin    read the user's password from the first line of\n"
    "                      standard input (default: blank)\n"
    "\n"
    "Without --quantity the company is only read and its permission printed.\n"
    "The change needs a login: it is refused while that user is logged in\n"
    "elsewhere. Exit status: 0 done, 1 refused or failed, 2 wrong usage.\n";

// Every failure after the arguments are accepted returns through here: the error goes to standard
// error with the command's prefix, and the answer is kExitFailure.
int Failed(const std::string& error) {
    std::cerr << "tallyrow-company allow: " << MKesLib::PrintableText(error) << "\n";
    return kExitFailure;
}

// Called with the value just read, or with the value just stored.
void Print(const std::string& folder, bool quantity) {
    std::cout << "Quantity " << (quantity ? "may" : "may not") << " be corrected in "
              << MKesLib::PrintableText(folder) << "\n";
}

} // namespace

int AllowCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed =
            line.Parse(arguments, {"--quantity", "--user"}, {"--password-stdin", "--help"});
        !parsed.Ok())
        return RefuseUsage("allow", parsed.Reason(), kAllowUsage);
    // Once parsing succeeds, --help wins over all later checks, even a missing folder.
    if (line.Has("--help")) {
        std::cout << kAllowUsage;
        return kExitOk;
    }
    if (line.Positional().size() != 1)
        return RefuseUsage("allow", "give one company folder", kAllowUsage);
    const std::string folder = line.Positional().front();
    const auto quantity = line.Value("--quantity");
    // A plain read needs no login, so --user and --password-stdin have no effect on this path.
    if (!quantity) {
        Print(folder, Sage::ReadCompanyGrants(folder).Quantity);
        return kExitOk;
    }
    // Any other spelling, "Yes" or "1" included, is wrong usage (status 2) rather than a failure.
    if (*quantity != "yes" && *quantity != "no")
        return RefuseUsage("allow",
                           "--quantity takes yes or no, not \"" +
                               MKesLib::PrintableText(*quantity) + "\"",
                           kAllowUsage);
    const bool allowed = *quantity == "yes";
    const std::string user = line.Value("--user").value_or("MANAGER");
    // Standard input is read only when asked for, so a bare run never waits for input; otherwise
    // the password is blank.
    const std::string password = line.Has("--password-stdin") ? ReadPasswordLine() : "";

    // Both opening the session and storing the grant can throw; each kind of exception is turned
    // into a failure message instead of escaping the command.
    try {
        const auto session = Sage::StoreSession::Open(folder, user, password);
        if (!session.Ok())
            return Failed("cannot log in to " + folder + ": " + session.Reason());
        if (const MKesLib::Status granted = Sage::SetQuantityGrant(*session.Value(), allowed);
            !granted.Ok())
            return Failed(granted.Reason());
    } catch (const Sage::ComponentError& failure) {
        return Failed(failure.what());
    } catch (const Sage::Sql::StoreError& failure) {
        return Failed("the company store " + folder + " failed: " + failure.what());
    }
    // Prints the value requested, since it has just been stored without error.
    Print(folder, allowed);
    return kExitOk;
}

} // namespace CompanyTool
