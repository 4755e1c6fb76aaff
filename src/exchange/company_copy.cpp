#include "exchange/company_copy.h"

#include "demo/server_company_tables.h"
#include "demo/staged_company_folder.h"
#include "exchange/copy_tables.h"
#include "exchange/export_compare.h"
#include "sage/company_opening.h"
#include "sage/server_connection.h"
#include "sage/store_fields.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"

#include <optional>
#include <stdexcept>

namespace Exchange {
namespace {

namespace Sql = Sage::Sql;

// A setup.dta value is one line: a control character would start a line of
// its own there.
bool PlainLine(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// The company copied from cannot be opened or read as a whole; the text is
// for the user.
class SourceUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void RequireSource(const MKesLib::Status& status) {
    if (!status.Ok())
        throw SourceUnreadable(status.Reason());
}

Sql::Database OpenTarget(const CopyRequest& request, const std::string& storePath) {
    // As the builder does: nothing must survive a crash before the copy is
    // complete, so the disk is synced once, at the commit.
    Sql::Database database = Sage::OpenNewStore(storePath, request.ServerAddress);
    if (Sage::HoldsTables(database))
        throw CopyRefused("The database " + request.ServerAddress +
                          " is not empty: a company is copied into a database of its own");
    return database;
}

// Makes the target's tables and fills them, in one transaction. On a
// server the tables are noted in `made` before the commit; `committing` is
// set as the commit is sent.
void WriteTarget(Sql::Database& source, long long sourceVersion, Sql::Database& target, bool server,
                 CopyReport& report, const CopyProgress& progress, Sage::ServerCompanyTables& made,
                 bool& committing) {
    Sql::Transaction writing(target, Sql::TransactionKind::Write);
    for (const std::string& statement : Sage::StoreSchemaStatements(server))
        if (!statement.empty())
            target.Execute(statement);
    target.SetSchemaVersion(Sage::kStoreSchemaVersion);
    const CopyPlan plan(sourceVersion);
    report.Upgraded = sourceVersion < Sage::kStoreSchemaVersion;
    long long* counts[] = {nullptr, &report.Users, &report.Products, &report.Transactions,
                           &report.JournalRows};
    for (std::size_t i = 0; i < plan.Tables().size(); ++i) {
        const long long rows = CopyTable(source, target, plan.Tables()[i], server, progress);
        if (i < std::size(counts) && counts[i])
            *counts[i] = rows;
    }
    if (server) {
        // Rows came with their numbers, so the numbers the server gives next
        // must start after them.
        target.Execute("SELECT setval(pg_get_serial_sequence('products', 'rowid'), "
                       "coalesce(max(rowid), 1), max(rowid) IS NOT NULL) FROM products");
        target.Execute("SELECT setval(pg_get_serial_sequence('journal', 'journal_id'), "
                       "coalesce(max(JOURNAL_ID), 1), max(JOURNAL_ID) IS NOT NULL) FROM journal");
    }
    if (server)
        made.Note(target);
    committing = true;
    writing.Commit();
    Sage::FinishNewStore(target);
}

} // namespace

CopyReport CopyCompany(const CopyRequest& request, const CopyProgress& progress) {
    CopyReport report;
    const bool server = !request.ServerAddress.empty();
    if (const MKesLib::Status usable =
            server ? Sage::CheckStoreAddress(request.ServerAddress) : MKesLib::Status();
        !usable.Ok()) {
        report.Error = "The server cannot be named that way: " + usable.Reason();
        return report;
    }
    const auto setup = MKesLib::ReadSetupFile(request.From);
    if (!setup) {
        report.Error = request.From + " holds no company";
        return report;
    }
    const auto value = [&](const char* key) {
        const auto found = setup->find(key);
        return found == setup->end() ? std::string() : found->second;
    };
    report.CompanyName = value("COMPANY_NAME");
    const std::string version = value("VERSION");
    if (!PlainLine(report.CompanyName) || !PlainLine(version)) {
        report.Error = "The setup file of " + request.From +
                       " holds a company name or version with control characters";
        return report;
    }

    auto begun = Sage::StagedCompanyFolder::Begin(request.To, false);
    if (!begun.Ok()) {
        report.Error = begun.Reason();
        return report;
    }
    const std::unique_ptr<Sage::StagedCompanyFolder> staging = std::move(begun).Value();
    const auto writeSetup = [&] {
        const std::string setupText =
            MKesLib::SetupText(report.CompanyName, version) +
            (server ? "STORE=" + request.ServerAddress + "\n" : std::string());
        const MKesLib::Status written = MKesLib::WriteTextFile(
            MKesLib::JoinPath(staging->Folder(), MKesLib::kSetupFileName), setupText);
        if (written.Ok())
            return true;
        report.Error = written.Reason();
        return false;
    };
    // setup.dta marks a folder as a company, so it goes in last; for a store
    // on a server before the commit all the same (Place moves it in last), so
    // that a disk too full for it leaves the database as it was.
    if (server && !writeSetup())
        return report;
    Sage::ServerCompanyTables made;
    bool committing = false;
    // A failure once the copy may be committed on a server drops what it
    // made there, or says what is left.
    const auto clearServer = [&] {
        if (server && committing)
            report.ServerLeftovers = made.ClearAfterFailure(request.ServerAddress);
    };
    std::string sourceLabel = request.From;
    try {
        const auto where = Sage::FindCompanyStore(request.From);
        RequireSource(where.GetStatus());
        sourceLabel = where.Value().Label();
        auto opened = Sage::OpenCompanyForReading(request.From);
        RequireSource(opened.GetStatus());
        Sage::ReadableStore& source = opened.Value();
        Sage::ReadingSnapshot reading(source.Database);
        RequireSource(reading.Began());
        {
            Sql::Database target =
                OpenTarget(request, MKesLib::JoinPath(staging->Folder(), Sage::kStoreFileName));
            WriteTarget(source.Database, source.SchemaVersion, target, server, report, progress,
                        made, committing);
        }
        RequireSource(reading.End());
    } catch (const CopyRefused& refused) {
        report.Error = refused.what();
        report.HowMended = refused.HowMended();
        return report;
    } catch (const SourceFailure& failure) {
        report.Error = "Cannot read the company store " + sourceLabel + ": " + failure.what();
        return report;
    } catch (const SourceUnreadable& failure) {
        report.Error = failure.what();
        clearServer();
        return report;
    } catch (const Sql::StoreError& failure) {
        report.Error =
            "Cannot make the copy's store " +
            (server ? request.ServerAddress : MKesLib::JoinPath(request.To, Sage::kStoreFileName)) +
            ": " + failure.what();
        clearServer();
        return report;
    }

    if (!server && !writeSetup())
        return report;
    if (progress)
        progress("Verifying", 0);
    if (const MKesLib::Status agree =
            ExportsAgree(request.From, staging->Folder(), staging->Folder());
        !agree.Ok()) {
        report.Error = agree.Reason();
        clearServer();
        return report;
    }
    // The checking exports read the copy's store as it stands, and a reader
    // leaves the write-ahead log's files behind, as after a create.
    if (!server)
        Sage::TidyStoreFile(MKesLib::JoinPath(staging->Folder(), Sage::kStoreFileName));
    if (const MKesLib::Status placed = staging->Place(); !placed.Ok()) {
        report.Error = placed.Reason();
        clearServer();
        return report;
    }
    report.Copied = true;
    return report;
}

} // namespace Exchange
