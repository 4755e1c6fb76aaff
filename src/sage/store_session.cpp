#include "sage/store_session.h"

#include "sage/sqlite_connection.h"

#include "sage/change_undo.h"
#include "sage/company_store.h"
#include "sage/journal_mode.h"
#include "sage/login_texts.h"
#include "sage/password_hash.h"
#include "sage/stock_data.h"
#include "sage/store_upgrade.h"
#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace Sage {
namespace {

using namespace LoginTexts;

// How long a walk or scan may read from one snapshot before its next row
// starts a new one: long enough that its rows cost no locking, short enough
// that a walk left half done and carried on later reads what is there now.
constexpr auto kLongestReadHold = std::chrono::milliseconds(100);

// The product fields that a scan delivers straight from its statement: what
// the product list reads for every product. Any other field is read with the
// whole record.
constexpr int kScanFieldCount = 5;

std::string AllColumns(const FieldTable& table) {
    return table.ColumnList();
}

// Writing needs the folder as well as the store: the write-ahead log beside
// it and the login lock files are made there. Asked before the store is
// opened, so that a company this user may only read is refused as such, not
// taken for a damaged one.
bool MayWrite(const std::string& dataPath, const std::string& storePath, const std::string& company,
              std::string& reason) {
    if (::access(storePath.c_str(), R_OK) != 0) {
        reason = "The company store " + storePath + " cannot be read: " + std::strerror(errno);
        return false;
    }
    const auto writable = [&](const std::string& path, const char* what) {
        if (::access(path.c_str(), W_OK) == 0)
            return true;
        const int error = errno;
        reason = ReadOnlyText(company, error == EROFS
                                           ? std::string(what) + " " + path +
                                                 " lies on a read-only file system"
                                           : "this user may not write to " + std::string(what) +
                                                 " " + path + " (" + std::strerror(error) + ")");
        return false;
    };
    if (!writable(dataPath, "its folder") || !writable(storePath, "its store"))
        return false;
    // Left by another user's login: the log and its index must be writable too.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string path = storePath + suffix;
        if (::access(path.c_str(), F_OK) == 0 && !writable(path, "the file"))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<StoreSession> StoreSession::Open(const std::string& dataPath,
                                                 const std::string& userName,
                                                 const std::string& password, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dataPath.empty()) {
        reason = "No company folder was given";
        return nullptr;
    }
    if (!fs::is_directory(dataPath, ec)) {
        reason = "The company folder " + dataPath + " does not exist";
        return nullptr;
    }
    if (::access(dataPath.c_str(), R_OK | X_OK) != 0) {
        reason = "The company folder " + dataPath + " cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    const std::string setupPath = MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName);
    if (!fs::exists(setupPath, ec)) {
        reason = dataPath + " is not a company folder: it holds no " + MKesLib::kSetupFileName;
        return nullptr;
    }
    std::string setupText;
    std::string readError;
    if (!MKesLib::ReadSetupText(dataPath, setupText, &readError)) {
        reason = "The company's setup file cannot be read: " + readError;
        return nullptr;
    }
    const auto setupFile = MKesLib::ParseSetupText(setupText);
    StoreLocation where;
    if (!LocateStore(dataPath, where, reason))
        return nullptr;
    const std::string storePath = where.FilePath;
    if (!where.OnServer() && !fs::is_regular_file(storePath, ec)) {
        reason = dataPath + " is not a company folder: it holds no " + kStoreFileName;
        return nullptr;
    }
    if (userName.empty()) {
        reason = "No user name was given";
        return nullptr;
    }
    const auto name = setupFile.find("COMPANY_NAME");
    const std::string company = name == setupFile.end() || name->second.empty()
                                    ? dataPath
                                    : name->second + " (" + dataPath + ")";
    const auto version = setupFile.find("VERSION");
    const int referenceLength =
        MKesLib::ReferenceLength(version == setupFile.end() ? "" : version->second);
    if (where.OnServer())
        return OpenOnServer(where, company, referenceLength, userName, password, reason);
    if (!MayWrite(dataPath, storePath, company, reason))
        return nullptr;

    std::unique_ptr<StoreSession> session(new StoreSession);
    session->m_company = company;
    Sql::Database& database = session->m_database;
    // A store that fails, as opposed to one the login refuses, passes up.
    const auto failed = [&company](const Sql::StoreError& error) {
        return ComponentError(StoreFailureText("Logging in", company, error));
    };
    try {
        database = Sage::Sql::OpenEmbedded(storePath, Sage::Sql::OpenMode::ReadWrite);
        database.SetBusyTimeout(kStoreBusyMilliseconds);
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::CannotOpen)
            throw failed(error);
        reason = "The company store " + storePath + " cannot be opened: " + StoreErrorText(error);
        return nullptr;
    }
    if (database.ReadOnly()) {
        reason =
            ReadOnlyText(company, "the system opens its store " + storePath + " for reading only");
        return nullptr;
    }

    // Nothing in the file is changed, not even its journal mode, before it is
    // known to be a company store of the schema this program reads.
    StoredUser user;
    long long schemaVersion = 0;
    try {
        schemaVersion = database.SchemaVersion();
        if (schemaVersion < kOldestReadableSchemaVersion || schemaVersion > kStoreSchemaVersion) {
            reason = "The company store " + storePath + " has schema version " +
                     std::to_string(schemaVersion) + "; this program reads version " +
                     std::to_string(kStoreSchemaVersion);
            return nullptr;
        }
        session->PrepareStatements();
        user = StoredUser(database);
    } catch (const Sql::StoreError& error) {
        // Here that is a table or column the schema lacks.
        if (error.Kind() != Sql::ErrorKind::Other)
            throw failed(error);
        reason = NotAStoreText(storePath, error);
        return nullptr;
    }
    try {
        if (!ApplyJournalMode(database, JournalModeFor(dataPath), storePath, reason))
            return nullptr;
        database.Execute("PRAGMA synchronous=FULL");
    } catch (const Sql::StoreError& error) {
        if (error.Kind() != Sql::ErrorKind::ReadOnly &&
            error.Kind() != Sql::ErrorKind::Permission &&
            error.Kind() != Sql::ErrorKind::CannotOpen)
            throw failed(error);
        reason = ReadOnlyText(company, StoreErrorText(error));
        return nullptr;
    }

    try {
        if (!session->CheckUser(user, userName, password, reason))
            return nullptr;
        std::string lockError;
        switch (session->m_lock.Acquire(dataPath, session->m_userName, lockError)) {
        case LoginLock::Result::Acquired:
            break;
        case LoginLock::Result::HeldElsewhere:
            reason = AlreadyLoggedInText(session->m_userName);
            return nullptr;
        case LoginLock::Result::Failed:
            reason = lockError;
            return nullptr;
        }
        // Only once the user is known and holds the login: a stranger's
        // attempt leaves an old store as it was.
        if (schemaVersion != kStoreSchemaVersion)
            UpgradeStore(database);
        database.Execute(ProductTransactionsIndexStatement());
        session->m_journal = JournalWriter(database, session->m_userName);
        session->ReloadSetup();
    } catch (const Sql::StoreError& error) {
        throw failed(error);
    }
    session->m_referenceLength = referenceLength;
    return session;
}

bool StoreSession::CheckUser(StoredUser& user, const std::string& userName,
                             const std::string& password, std::string& reason) {
    return user.Check(userName, password, m_userName, reason);
}

StoreSession::~StoreSession() {
    // Closing the connection undoes a group of changes never committed; a
    // rollback sent first could wait long on a server that has gone away.
    if (m_group)
        m_group->Forget();
}

void StoreSession::PrepareStatements() {
    const std::string productColumns = AllColumns(ProductFields());
    m_readSetup = Sql::Statement(m_database, "SELECT name, value FROM setup");
    m_countProducts = Sql::Statement(m_database, "SELECT count(*) FROM products");
    m_productByRowId = Sql::Statement(m_database, "SELECT rowid, " + productColumns +
                                                      " FROM products WHERE rowid = ?1");
    m_productByCode = Sql::Statement(m_database, "SELECT rowid, " + productColumns +
                                                     " FROM products WHERE STOCK_CODE = ?1");
    m_tranByRecord = Sql::Statement(m_database, "SELECT " + AllColumns(TransactionFields()) +
                                                    " FROM transactions WHERE RECORD_NUMBER = ?1");
    m_recordsOfProduct = Sql::Statement(
        m_database,
        "SELECT RECORD_NUMBER FROM transactions WHERE STOCK_CODE = ?1 ORDER BY RECORD_NUMBER");
    m_productUpdates.resize(static_cast<std::size_t>(ProductFields().Size()));
    m_tranUpdates.resize(static_cast<std::size_t>(TransactionFields().Size()));
}

long long StoreSession::DataVersion() {
    return m_database.DataVersion();
}

void StoreSession::ReloadSetup() {
    EndRead();
    // The version first: a change committed while the values are read makes
    // the next check read them again rather than miss it.
    const long long version = DataVersion();
    std::map<std::string, std::string> values;
    Sql::ResetOnExit reset(m_readSetup);
    while (m_readSetup.Step())
        values[m_readSetup.Text(0)] = m_readSetup.Text(1);
    m_setup = std::move(values);
    m_setupDataVersion = version;
}

std::optional<std::string> StoreSession::SetupValue(const std::string& name) {
    std::string key = name;
    if (m_setup.find(key) == m_setup.end())
        key = MKesLib::UpperAscii(name);
    if (key == "FINANCIAL_YEAR" || key == "START_MONTH") {
        // Inside a read transaction the data version stands still: another
        // program's year end would go unseen until the walk ended.
        EndRead();
        if (DataVersion() != m_setupDataVersion)
            ReloadSetup();
    }
    const auto found = m_setup.find(key);
    if (found == m_setup.end())
        return std::nullopt;
    return found->second;
}

long long StoreSession::ProductCount() {
    EndRead();
    Sql::ResetOnExit reset(m_countProducts);
    return m_countProducts.Step() ? m_countProducts.Integer(0) : 0;
}

// Without a transaction of its own every row's lookup would take and drop the
// store's shared lock, which costs several times what reading the row does.
// Within a group of changes the group's transaction serves.
void StoreSession::HoldRead() {
    if (InGroup())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_readHeld) {
        if (now - m_readSince < kLongestReadHold)
            return;
        EndRead();
    }
    if (m_database.InTransaction())
        return;
    m_database.Open().Begin(Sql::TransactionKind::Read);
    m_readHeld = true;
    m_readSince = now;
}

void StoreSession::ReleaseRead() noexcept {
    if (!m_readHeld)
        return;
    m_readHeld = false;
    // SQLite may have ended it already after a failed read.
    if (InGroup() || !m_database.InTransaction())
        return;
    // Nothing was written in it; should COMMIT fail, ROLLBACK still ends it,
    // so that the next write can begin its own transaction.
    try {
        m_database.Open().Commit(Sql::TransactionKind::Read);
    } catch (const Sql::StoreError&) {
        m_database.Open().Rollback(Sql::TransactionKind::Read);
    }
}

void StoreSession::EndRead() {
    // A statement part way through its rows keeps its snapshot even after
    // COMMIT, so the scan lets go first; the product it stood on is then
    // read by its record.
    const bool fromScan = m_scanLive && m_productSource == ProductSource::Scan;
    if (m_scanLive) {
        Scan().Reset();
        m_scanLive = false;
    }
    ReleaseRead();
    if (fromScan) {
        m_productSource = ProductSource::None;
        LoadProductCopy(m_productRowId);
    }
}

void StoreSession::EndScan() {
    Scan().Reset();
    m_scanActive = false;
    m_scanLive = false;
    if (m_productSource == ProductSource::Scan)
        m_productSource = ProductSource::None;
}

void StoreSession::PrepareScan() {
    if (Scan().IsPrepared())
        return;
    std::string sql = "SELECT rowid";
    for (int i = 0; i < kScanFieldCount; ++i)
        sql += ", " + ProductFields()[i].Name;
    sql += " FROM products WHERE rowid > ?1";
    if (m_scanShape & 1u)
        sql += " AND STOCK_CODE >= ?2";
    if (m_scanShape & 2u)
        sql += " AND STOCK_CODE <= ?3";
    sql += " ORDER BY rowid";
    Scan() = Sql::Statement(m_database, sql);
}

void StoreSession::StartProductScan(const std::string& from, const std::string& to) {
    EndScan();
    EndRead();
    m_scanShape = (from.empty() ? 0u : 1u) | (to.empty() ? 0u : 2u);
    PrepareScan();
    m_scanFrom = from;
    m_scanTo = to;
    m_scanAfter = LLONG_MIN;
    m_scanActive = true;
    m_productSource = ProductSource::None;
}

bool StoreSession::NextProduct(std::string& reason) {
    if (!m_scanActive) {
        reason = "No product scan is in progress";
        return false;
    }
    Sql::Statement& scan = Scan();
    try {
        HoldRead();
        if (!m_scanLive) {
            scan.Bind(1, m_scanAfter);
            if (!m_scanFrom.empty())
                scan.Bind(2, m_scanFrom);
            if (!m_scanTo.empty())
                scan.Bind(3, m_scanTo);
            m_scanLive = true;
        }
        if (scan.Step()) {
            m_productRowId = scan.Integer(0);
            m_scanAfter = m_productRowId;
            m_productSource = ProductSource::Scan;
            return true;
        }
    } catch (...) {
        // A failed step leaves the statement reset; the next call binds again.
        scan.Reset();
        m_scanLive = false;
        m_productSource = ProductSource::None;
        ReleaseRead();
        throw;
    }
    EndScan();
    EndRead();
    m_productSource = ProductSource::None;
    return false;
}

void StoreSession::CopyProductRow(const Sql::Statement& statement) {
    const FieldTable& fields = ProductFields();
    m_productCopy.resize(static_cast<std::size_t>(fields.Size()));
    for (int i = 0; i < fields.Size(); ++i)
        m_productCopy[static_cast<std::size_t>(i)] = FieldText(fields[i], statement, i + 1);
    m_productRowId = statement.Integer(0);
    m_productSource = ProductSource::Copy;
}

bool StoreSession::LoadProductCopy(long long rowId) {
    Sql::ResetOnExit reset(m_productByRowId);
    m_productByRowId.Bind(1, rowId);
    if (!m_productByRowId.Step()) {
        m_productSource = ProductSource::None;
        return false;
    }
    CopyProductRow(m_productByRowId);
    return true;
}

bool StoreSession::FindProduct(const std::string& stockCode) {
    m_keepStored = false;
    EndScan();
    EndRead();
    m_productSource = ProductSource::None;
    // On a server, a group of changes holds the row of the product it finds
    // until it ends, so that no other desk moves its figures between this
    // save's reading them and writing them back.
    const bool lock = InGroup() && m_database.Kind() == Sql::Backend::Server;
    if (lock && !m_productByCodeForUpdate.IsPrepared())
        m_productByCodeForUpdate =
            Sql::Statement(m_database, "SELECT rowid, " + AllColumns(ProductFields()) +
                                           " FROM products WHERE STOCK_CODE = ?1 FOR UPDATE");
    Sql::Statement& find = lock ? m_productByCodeForUpdate : m_productByCode;
    Sql::ResetOnExit reset(find);
    find.Bind(1, stockCode);
    if (!find.Step())
        return false;
    CopyProductRow(find);
    return true;
}

std::string StoreSession::ProductField(int index) {
    if (m_productSource == ProductSource::None)
        throw ComponentError("No product is current");
    if (m_productSource == ProductSource::Scan) {
        if (index < kScanFieldCount)
            return FieldText(ProductFields()[index], Scan(), index + 1);
        if (!LoadProductCopy(m_productRowId))
            throw ComponentError("The current product no longer exists");
    }
    return m_productCopy[static_cast<std::size_t>(index)];
}

std::vector<std::string> StoreSession::TranRow(const Sql::Statement& statement) const {
    const FieldTable& fields = TransactionFields();
    std::vector<std::string> row(static_cast<std::size_t>(fields.Size()));
    for (int i = 0; i < fields.Size(); ++i)
        row[static_cast<std::size_t>(i)] = FieldText(fields[i], statement, i);
    return row;
}

void StoreSession::RefreshCurrent() {
    if (m_productSource != ProductSource::None)
        LoadProductCopy(m_productRowId);
    if (m_hasTran) {
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, m_tranRecord);
        m_hasTran = m_tranByRecord.Step();
        if (m_hasTran)
            m_tran = TranRow(m_tranByRecord);
    }
}

bool StoreSession::StartTranScan(bool forward, std::string& reason) {
    // A new walk reads what the store holds now, not what an earlier one saw.
    EndRead();
    if (!HasProduct()) {
        reason = "No product is current";
        return false;
    }
    m_walkCode = ProductField(ProductColumn::StockCode);
    const auto start = ParseWholeNumber(
        ProductField(forward ? ProductColumn::FirstTran : ProductColumn::LastTran));
    m_walkNext = start.value_or(0);
    m_walkForward = forward;
    m_walkLast = 0;
    m_walked.clear();
    m_walkActive = true;
    m_chainBroken = false;
    m_brokenChainText.clear();
    m_hasTran = false;
    m_tran.clear();
    m_tranStored.clear();
    m_breakStored.clear();
    return true;
}

bool StoreSession::NextTran(std::string& reason) {
    if (!m_walkActive) {
        reason = "No transaction scan is in progress";
        return false;
    }
    m_hasTran = false;
    m_tran.clear();
    const long long link = m_walkNext;
    if (link == 0) {
        m_walkActive = false;
        EndRead();
        return false;
    }
    auto broken = [&](const std::string& what) {
        m_walkActive = false;
        m_chainBroken = true;
        m_brokenChainText =
            "Chain of " + m_walkCode + " broken " +
            (m_walkLast == 0 ? std::string(m_walkForward ? "at its first link" : "at its last link")
                             : "after record " + std::to_string(m_walkLast)) +
            ": record " + std::to_string(link) + " " + what;
        reason = m_brokenChainText;
        EndRead();
        return false;
    };
    if (m_walked.count(link) > 0)
        return broken("was already read");
    std::vector<std::string> row;
    // The row as stored goes into the same buffers every time.
    StoredRow stored = std::move(m_tranStored);
    m_tranStored.clear();
    long long next = 0;
    try {
        HoldRead();
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, link);
        if (m_tranByRecord.Step()) {
            row = TranRow(m_tranByRecord);
            if (m_keepStored) {
                const FieldTable& fields = TransactionFields();
                stored.resize(row.size());
                for (int i = 0; i < static_cast<int>(row.size()); ++i) {
                    const FieldKind kind = fields[i].Kind;
                    m_tranByRecord.ReadStored(i, stored[static_cast<std::size_t>(i)],
                                              kind != FieldKind::Text && kind != FieldKind::Date);
                }
            } else {
                stored.clear();
            }
            next =
                m_tranByRecord.Integer(m_walkForward ? TranColumn::NextItem : TranColumn::PrevItem);
        }
    } catch (...) {
        ReleaseRead();
        throw;
    }
    if (row.empty())
        return broken("does not exist");
    if (row[TranColumn::StockCode] != m_walkCode) {
        m_breakStored = std::move(stored);
        return broken("belongs to product " + row[TranColumn::StockCode]);
    }
    m_walked.insert(link);
    m_walkLast = link;
    m_walkNext = next;
    m_tranRecord = link;
    m_tran = std::move(row);
    m_tranStored = std::move(stored);
    m_hasTran = true;
    return true;
}

StoredRow StoreSession::StoredProduct() {
    if (!HasProduct())
        throw ComponentError("No product is current");
    m_keepStored = true;
    EndRead();
    Sql::ResetOnExit reset(m_productByRowId);
    m_productByRowId.Bind(1, m_productRowId);
    if (!m_productByRowId.Step())
        throw ComponentError("The current product no longer exists");
    StoredRow row;
    // Column 0 of the statement is the rowid.
    for (int i = 0; i < ProductFields().Size(); ++i)
        row.push_back(m_productByRowId.Stored(i + 1));
    return row;
}

std::vector<StoredRow> StoreSession::StoredOutsideWalk() {
    std::vector<StoredRow> rows;
    if (m_walkCode.empty())
        return rows;
    EndRead();
    // The record numbers alone first: on a whole chain, the common case,
    // there is no row to read at all.
    std::vector<long long> outside;
    {
        Sql::ResetOnExit reset(m_recordsOfProduct);
        m_recordsOfProduct.Bind(1, m_walkCode);
        while (m_recordsOfProduct.Step()) {
            const long long record = m_recordsOfProduct.Integer(0);
            if (m_walked.count(record) == 0)
                outside.push_back(record);
        }
    }
    for (const long long record : outside) {
        Sql::ResetOnExit reset(m_tranByRecord);
        m_tranByRecord.Bind(1, record);
        if (!m_tranByRecord.Step())
            continue;
        StoredRow& row = rows.emplace_back();
        for (int i = 0; i < TransactionFields().Size(); ++i)
            row.push_back(m_tranByRecord.Stored(i));
    }
    return rows;
}

const std::string& StoreSession::TranField(int index) const {
    if (!m_hasTran)
        throw ComponentError("No transaction is current");
    return m_tran[static_cast<std::size_t>(index)];
}

} // namespace Sage
