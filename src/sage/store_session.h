#pragma once

#include "sage/chain_reads.h"
#include "sage/change_writes.h"
#include "sage/company_login.h"
#include "sage/journal_writer.h"
#include "sage/product_reads.h"
#include "sage/read_hold.h"
#include "sage/setup_values.h"
#include "sage/store_errors.h"
#include "shared/status.h"

#include <memory>
#include <string>

namespace Sage {

// One login to a company store, in parts that each hold one concern: the
// connection and login, the setup values, the reads of products and of a
// chain, and the writes with their journal. The session owns them and what
// they share: the connection (through the login), the read transaction a
// walk or scan holds, and the journal writer.
//
// The parts answer a Status for what the caller did wrong, and let
// StoreError and ComponentError pass for what went wrong underneath.
class StoreSession {
public:
    // A session, or the reason the login was refused; throws ComponentError
    // when the store fails (damaged, unreadable, busy ...).
    static MKesLib::Result<std::unique_ptr<StoreSession>>
    Open(const std::string& dataPath, const std::string& userName, const std::string& password);
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;
    ~StoreSession();

    const CompanyLogin& Login() const { return m_login; }
    SetupValues& Setup() { return m_setup; }
    ProductReads& Products() { return m_products; }
    ChainReads& Chain() { return m_chain; }
    const ChainReads& Chain() const { return m_chain; }
    ChangeWrites& Writes() { return m_writes; }

    // After the connection to a server company broke off: connects again and
    // takes the user's login again; refused when it cannot (the server still
    // away, the user logged in elsewhere meanwhile, an embedded company). A
    // group of changes under way was undone by the server with the
    // connection, and is over.
    MKesLib::Status Reconnect();

private:
    StoreSession();
    void PrepareParts();

    // Declared first so that the connection it holds closes last, after
    // every statement the parts prepared on it.
    CompanyLogin m_login;
    ReadHold m_hold;
    JournalWriter m_journal;
    SetupValues m_setup;
    ProductReads m_products;
    ChainReads m_chain;
    ChangeWrites m_writes;
};

} // namespace Sage
