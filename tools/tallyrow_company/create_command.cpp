/*
 * Implements the create command. It builds a company either in a given folder or as the demo or
 * practice company under the root folder. Option values are checked one by one, and a bad one is
 * refused as wrong usage before anything is made. An existing company is replaced only with
 * --force and only while no one is logged in. A demo company is also remembered as the last
 * company used.
 */
#include "command_line.h"

#include "demo/company_builder.h"
#include "demo/sample_companies.h"
#include "demo/staged_company_folder.h"
#include "sage/login_lock.h"
#include "sage/server_connection.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <climits>
#include <iostream>

namespace CompanyTool {
namespace {

constexpr const char* kCreateUsage =
    "Usage: tallyrow-company create DIR [OPTIONS]\n"
    "       tallyrow-company create --demo|--practice [OPTIONS]\n"
    "\n"
    "Makes a company folder: setup.dta and stock.db with generated products and a\n"
    "year of stock transactions. The same options make the same company. With\n"
    "--server the store goes into a database on a PostgreSQL server instead, and\n"
    "setup.dta names it in a STORE= line; the folder holds no stock.db.\n"
    "\n"
    "  --demo              the demo company, in Demodata/Accdata of the root folder\n"
    "  --practice          the practice company, in Practice/Accdata of the root folder\n"
    "  --name NAME         company name\n"
    "  --version V         data version in setup.dta (default 27.0; below 12 the\n"
    "                      Reference field holds 8 characters)\n"
    "  --products N        number of products (default 40)\n"
    "  --transactions N    transactions per product, on average (default 12)\n"
    "  --seed S            seed of the generated data (default 1)\n"
    "  --user NAME         the company's user (default MANAGER)\n"
    "  --password-stdin    read the user's password from the first line of standard\n"
    "                      input (default: blank)\n"
    "  --force             replace a company that is already in the folder\n"
    "  --server CONNINFO   keep the store in the empty database that this libpq\n"
    "                      connection string or service names (such as\n"
    "                      service=tallyrow_acme). It may hold only the keys that\n"
    "                      name a database (service, or host, port, dbname and\n"
    "                      user; with sslmode and application_name) and no\n"
    "                      password: keep that in ~/.pgpass or the service file\n"
    "\n"
    "The root folder is $TALLYROW_SAGE_ROOT, or ~/.local/share/tallyrow/sage.\n";

} // namespace

int CreateCommand(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (const MKesLib::Status parsed = line.Parse(
            arguments,
            {"--name", "--version", "--products", "--transactions", "--seed", "--user", "--server"},
            {"--demo", "--practice", "--password-stdin", "--force", "--help"});
        !parsed.Ok())
        return RefuseUsage("create", parsed.Reason(), kCreateUsage);
    if (line.Has("--help")) {
        std::cout << kCreateUsage;
        return kExitOk;
    }
    const bool demo = line.Has("--demo");
    const bool practice = line.Has("--practice");
    // Exactly one target is needed. For example, --demo together with a folder counts 2 and is
    // refused, and giving neither counts 0.
    const std::size_t folders = line.Positional().size() + (demo ? 1 : 0) + (practice ? 1 : 0);
    if (folders != 1)
        return RefuseUsage("create", "give one company folder, or --demo, or --practice",
                           kCreateUsage);

    Sage::CompanyOptions options;
    const std::string root = MKesLib::SageRootFolder();
    std::string folder;
    // A sample company starts from that sample's options; a named folder starts from
    // default-constructed options.
    if (demo || practice) {
        // The same company the program offers to make when it is picked and missing.
        const auto which = demo ? Sage::SampleCompany::Demo : Sage::SampleCompany::Practice;
        options = Sage::SampleCompanyOptions(which);
        folder = Sage::SampleCompanyFolder(which, root);
    } else {
        folder = line.Positional().front();
    }
    // The options below override the sample's values, so "--demo --name X" makes the demo company
    // under the name X.
    if (auto name = line.Value("--name"))
        options.Name = *name;
    if (auto version = line.Value("--version")) {
        // Checked here so that a bad version is wrong usage (status 2), not a failure to create.
        if (!Sage::IsDataVersion(*version))
            return RefuseUsage("create",
                               "--version needs a data version: digits with an optional \".\" and "
                               "digits, such as 27.0",
                               kCreateUsage);
        options.Version = *version;
    }
    if (auto user = line.Value("--user"))
        options.UserName = *user;
    // Each number option with its allowed range; anything that is not a whole number in that range
    // is wrong usage.
    const struct {
        const char* Option;
        long long Low;
        long long High;
    } numbers[] = {
        {"--products", 0, 10'000'000}, {"--transactions", 0, 10'000}, {"--seed", 0, LLONG_MAX}};
    for (const auto& number : numbers) {
        const auto text = line.Value(number.Option);
        if (!text)
            continue;
        const auto value = WholeNumber(*text, number.Low, number.High);
        if (!value)
            return RefuseUsage("create",
                               std::string(number.Option) + " needs a whole number, not \"" +
                                   *text + "\"",
                               kCreateUsage);
        // The casts stay within range: the upper bounds above fit an int, and a seed is never
        // negative, so the unsigned cast keeps its value.
        if (std::string(number.Option) == "--products")
            options.Products = static_cast<int>(*value);
        else if (std::string(number.Option) == "--transactions")
            options.TransactionsPerProduct = static_cast<int>(*value);
        else
            options.Seed = static_cast<std::uint64_t>(*value);
    }
    // Standard input is read only when --password-stdin is given; without it, the password stays
    // at its default.
    if (line.Has("--password-stdin"))
        options.Password = ReadPasswordLine();
    if (auto server = line.Value("--server")) {
        // Refused before anything is made, with the reason.
        if (const MKesLib::Status usable = Sage::CheckStoreAddress(*server); !usable.Ok()) {
            std::cerr << "tallyrow-company: the server cannot be named that way: "
                      << usable.Reason() << "\n";
            return kExitFailure;
        }
        options.ServerAddress = *server;
    }

    // With --force, replacement is still refused while any login lock on the folder is held.
    if (Sage::HoldsCompany(folder)) {
        if (!line.Has("--force")) {
            std::cerr << "tallyrow-company: " << folder
                      << " already holds a company; use --force to replace it\n";
            return kExitFailure;
        }
        if (Sage::LoginLock::AnyHeld(folder)) {
            std::cerr << "tallyrow-company: someone is logged in to " << folder
                      << "; it cannot be replaced now\n";
            return kExitFailure;
        }
        // The old company stays until the new one is complete.
        options.Replace = true;
    }
    // A failure here is printed with its reason and exits with 1.
    if (const MKesLib::Status created = Sage::CreateCompany(folder, options); !created.Ok()) {
        std::cerr << "tallyrow-company: " << created.Reason() << "\n";
        return kExitFailure;
    }
    // Failing to remember the demo is only reported; the company was made, so the command still
    // exits with 0.
    if (demo) {
        // Gives the company dialog's "Last" button a company to find.
        if (const MKesLib::Status remembered = Sage::RememberDemoAsLast(root, folder);
            !remembered.Ok())
            std::cerr << "tallyrow-company: " << remembered.Reason() << "\n";
    }
    // Prints the options as they were used, so the sample's name and user appear unless they were
    // overridden.
    std::cout << "Created company \"" << options.Name << "\" in " << folder << " with "
              << options.Products << " products; user " << options.UserName;
    if (!options.ServerAddress.empty())
        std::cout << "; its store is on the database server at " << options.ServerAddress;
    std::cout << "\n";
    return kExitOk;
}

} // namespace CompanyTool
