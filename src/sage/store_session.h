#pragma once

#include "sage/company_store.h"
#include "sage/field_values.h"
#include "sage/journal_rows.h"
#include "sage/journal_writer.h"
#include "sage/login_lock.h"
#include "sage/store_connection.h"
#include "sage/stored_user.h"
#include "shared/status.h"

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Sage {

// Long enough to ride out another program's commit, short enough that a
// stuck writer shows up as an error rather than a frozen window.
inline constexpr int kStoreBusyMilliseconds = 5000;

// One login to a company store: the connection, the login lock, the cached
// setup values, the current product and transaction and the chain walk.
// Operations answer false with a reason for what the caller did wrong, and
// let StoreError and ComponentError pass for what went wrong underneath.
class StoreSession {
public:
    // A session, or nothing and the reason the login was refused; throws
    // ComponentError when the store fails (damaged, unreadable, busy ...).
    static std::unique_ptr<StoreSession> Open(const std::string& dataPath,
                                              const std::string& userName,
                                              const std::string& password, std::string& reason);
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    const std::string& UserName() const { return m_userName; }
    // The company in words for messages: its name and folder.
    const std::string& CompanyLabel() const { return m_company; }
    int ReferenceLength() const { return m_referenceLength; }

    long long ProductCount();
    void StartProductScan(const std::string& from, const std::string& to);
    bool NextProduct(std::string& reason);
    bool FindProduct(const std::string& stockCode);
    bool HasProduct() const { return m_productSource != ProductSource::None; }
    // Throws ComponentError when no product is current.
    std::string ProductField(int index);
    bool WriteProductField(int index, const CheckedValue& value, std::string& reason);

    bool StartTranScan(bool forward, std::string& reason);
    bool NextTran(std::string& reason);
    // The current product's transaction by its record, made current; a walk
    // under way ends. Refused when it is another product's.
    MKesLib::Status FindTran(long long recordNumber);
    bool HasTran() const { return m_hasTran; }
    // Throws ComponentError when no transaction is current.
    const std::string& TranField(int index) const;
    bool WriteTranField(long long recordNumber, int index, const CheckedValue& value,
                        std::string& reason);
    // A note in the journal about the transaction (FIELD_NAME "NOTE").
    bool WriteNote(long long recordNumber, const std::string& note, std::string& reason);
    const StoredRow& StoredTran() const { return m_tranStored; }
    const StoredRow& StoredBreak() const { return m_breakStored; }
    StoredRow StoredProduct();
    std::vector<StoredRow> StoredOutsideWalk();
    bool ChainBroken() const { return m_chainBroken; }
    const std::string& BrokenChainText() const { return m_brokenChainText; }

    std::optional<std::string> SetupValue(const std::string& name);
    void ReloadSetup();
    // Stores a value of the company's own setup (a permission the company
    // keeps), journalled with the value it replaces ("" when there was none);
    // a value that is already there is neither written nor journalled.
    bool WriteSetupValue(const std::string& name, const std::string& value, std::string& reason);

    // The journal's changes (see sage/change_undo.h). Undo runs in its own
    // write transaction, and refuses inside a group of changes.
    UndoPlan PlanUndo(long long change);
    bool Undo(long long change, UndoPlan& plan, std::string& reason);
    long long LastCorrection();
    std::vector<JournalRow> RecordHistory(const std::string& table, const std::string& recordKey);

    // After the connection to a server company broke off: connects again and takes the user's login
    // again. False with the reason when it cannot (the server still away, the user logged in
    // elsewhere meanwhile, an embedded company). A group of changes under
    // way was undone by the server with the connection, and is over.
    bool Reconnect(std::string& reason);

    bool BeginChanges(std::string& reason);
    bool CommitChanges(std::string& reason);
    void RollbackChanges();

private:
    enum class ProductSource { None, Scan, Copy };

    StoreSession() = default;
    // The login to a company whose store is on a database server.
    static std::unique_ptr<StoreSession>
    OpenOnServer(const StoreLocation& where, const std::string& company, int referenceLength,
                 const std::string& userName, const std::string& password, std::string& reason);
    // Finds the user and checks the password; the user's name as stored
    // becomes the session's.
    bool CheckUser(StoredUser& user, const std::string& userName, const std::string& password,
                   std::string& reason);
    void PrepareStatements();
    long long DataVersion();

    // A walk or a scan reads all its rows in one read transaction (see
    // HoldRead). EndRead ends it, moving the current product out of the scan
    // statement first, and must run before anything that writes or must see
    // what other programs committed since; the walk or scan carries on from
    // where it was, in a new read transaction.
    void HoldRead();
    void EndRead();
    // Ends the read transaction and nothing else; for the way out of a failure.
    void ReleaseRead() noexcept;
    void EndScan();
    // The statement of the scan's shape of bounds, prepared when first used.
    void PrepareScan();
    Sql::Statement& Scan() { return m_scans[m_scanShape]; }
    bool LoadProductCopy(long long rowId);
    void CopyProductRow(const Sql::Statement& statement);
    void RefreshCurrent();
    std::vector<std::string> TranRow(const Sql::Statement& statement) const;
    Sql::Statement& ProductUpdate(int index);
    Sql::Statement& TranUpdate(int index);
    Sql::TransactionKind WriteKind() const;
    bool InGroup() const { return m_group != nullptr; }

    // Declared first so that it is released last, after the connection.
    LoginLock m_lock;
    StoreLocation m_where;
    Sql::Database m_database;
    std::string m_userName;
    std::string m_company;
    int m_referenceLength = 30;

    std::map<std::string, std::string> m_setup;
    long long m_setupDataVersion = 0;
    Sql::Statement m_readSetup;

    Sql::Statement m_countProducts;
    Sql::Statement m_productByRowId;
    Sql::Statement m_productByCode;
    Sql::Statement m_productByCodeForUpdate;
    // One statement for each combination of bounds, prepared when first used.
    std::array<Sql::Statement, 4> m_scans;
    std::size_t m_scanShape = 0;
    std::string m_scanFrom;
    std::string m_scanTo;
    bool m_scanActive = false;
    bool m_scanLive = false;
    long long m_scanAfter = 0;

    ProductSource m_productSource = ProductSource::None;
    long long m_productRowId = 0;
    std::vector<std::string> m_productCopy;

    Sql::Statement m_tranByRecord;
    bool m_hasTran = false;
    long long m_tranRecord = 0;
    std::vector<std::string> m_tran;
    StoredRow m_tranStored;
    // Walks keep their rows as stored only once someone has asked for the
    // current product as stored: a walk nobody checks costs nothing more.
    bool m_keepStored = false;
    StoredRow m_breakStored;
    Sql::Statement m_recordsOfProduct;

    bool m_walkActive = false;
    bool m_walkForward = true;
    long long m_walkNext = 0;
    long long m_walkLast = 0;
    std::string m_walkCode;
    std::unordered_set<long long> m_walked;
    bool m_chainBroken = false;
    std::string m_brokenChainText;

    bool m_readHeld = false;
    std::chrono::steady_clock::time_point m_readSince;

    std::vector<Sql::Statement> m_productUpdates;
    std::vector<Sql::Statement> m_tranUpdates;
    JournalWriter m_journal;
    // The group of changes under way (BeginChanges), none outside one.
    std::unique_ptr<Sql::Transaction> m_group;
};

// What went wrong in the store, in words for the user ("the disk that holds
// the company store is full (...)"): a part of a sentence.
std::string StoreErrorText(const Sql::StoreError& error);
// The whole sentence: what was being done, in which company, and what went
// wrong ("Reading the next product failed in the company ...: ...").
std::string StoreFailureText(std::string_view action, const std::string& company,
                             const Sql::StoreError& error);

} // namespace Sage
