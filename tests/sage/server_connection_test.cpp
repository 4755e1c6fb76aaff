/*
 * Tests the server backend of Sage::Sql against a live PostgreSQL cluster shared by the whole test
 * binary, with a fresh empty database for each test. The fixture opens one connection per test,
 * and helpers open more connections, read a single value, or catch a StoreError as a value.
 * Together the tests cover several areas. They check SQLite-style ? and ?N placeholders, values
 * that must come back unchanged, SQLite-style coercions, and statements interleaved on one
 * connection. They also check transactions and savepoints, the ErrorKind given to each server
 * failure, busy timeouts, a server that stops or freezes, streamed results, and session advisory
 * locks. Some tests stop, freeze or fork processes and must restore the server's state before they
 * assert.
 */
#include "sage/server_connection.h"
#include "sage/server_values.h"
#include "support/pg_cluster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Sage::StoredValue;
using Sage::Sql::Connection;
using Sage::Sql::Cursor;
using Sage::Sql::ErrorKind;
using Sage::Sql::StoreError;
using Sage::Sql::TransactionKind;
using TestSupport::PgCluster;

// Returns a copy of the StoreError the action throws, or nullopt if it throws nothing. Any other
// exception passes through to the test.
template <class Action> std::optional<StoreError> Caught(Action&& action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error;
    }
    return std::nullopt;
}

// Gives readable assertion text even when no error was caught.
std::string Words(const std::optional<StoreError>& error) {
    return error ? error->what() : "(no error)";
}

// Each test has a fresh empty database on the cluster of the test binary.
class ServerConnectionTest : public ::testing::Test {
protected:
    // If the shared cluster cannot be set up, FAIL() returns from SetUp before the null pointer is
    // used, and gtest then skips the test body.
    void SetUp() override {
        try {
            m_cluster = &PgCluster::Shared();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // A test that stopped the server and failed before it started it.
        if (!m_cluster->Running())
            m_cluster->Start();
        // A new database for each test keeps tables from one test out of the next.
        m_database = m_cluster->CreateDatabase();
        m_connection = Open();
    }

    // The extra text is appended as further key=value pairs, so callers start it with a space.
    std::unique_ptr<Connection> Open(const std::string& more = "") const {
        return Sage::Sql::OpenServer(m_cluster->ConnInfo(m_database) + more);
    }

    // The first column of the first row.
    static std::string One(Connection& connection, std::string_view sql) {
        // Returns "(no row)" instead of throwing, so a failed expectation shows that text.
        const auto cursor = connection.Prepare(sql);
        return cursor->Step() ? std::string(cursor->TextView(0)) : std::string("(no row)");
    }

    PgCluster* m_cluster = nullptr;
    std::string m_database;
    std::unique_ptr<Connection> m_connection;
};

TEST_F(ServerConnectionTest, IsAServerConnectionThatMayWrite) {
    EXPECT_EQ(m_connection->Kind(), Sage::Sql::Backend::Server);
    EXPECT_FALSE(m_connection->ReadOnly());
    EXPECT_FALSE(m_connection->InTransaction());
    // The read-only default is set through the server options, and the connection reports it.
    EXPECT_TRUE(Open(" options='-c default_transaction_read_only=on'")->ReadOnly());
    // What the connection set for itself.
    EXPECT_EQ(One(*m_connection, "SHOW client_encoding"), "UTF8");
    EXPECT_EQ(One(*m_connection, "SHOW extra_float_digits"), "3");
    EXPECT_EQ(One(*m_connection, "SHOW application_name"), "tallyrow");
}

TEST_F(ServerConnectionTest, RunsSqlWrittenForBothBackends) {
    // The question marks inside the quoted identifiers must not be taken as placeholders.
    m_connection->Execute("CREATE TABLE \"odd?name\" (\"k?\" text, n bigint)");
    // Numbered placeholders in SQLite style may appear out of order. Here 7 goes to n and the text
    // goes to the first column.
    auto insert = m_connection->Prepare("INSERT INTO \"odd?name\" (\"k?\", n) VALUES (?2, ?1)");
    insert->BindInteger(1, 7);
    insert->BindText(2, "it's a ? and a ?1", true);
    // A statement that returns no rows yields false from Step. Changes then gives the rows it
    // affected.
    EXPECT_FALSE(insert->Step());
    EXPECT_EQ(insert->Changes(), 1);

    // Question marks inside the string literal, the block comment and the line comment are
    // ignored. The two bare ? take numbers 1 and 2 in order, and ?3 is the third, so the third
    // column is '?' || 'a' = "?a".
    auto select = m_connection->Prepare(
        "SELECT \"k?\", n, '?' || ? /* ?9 */ , ? -- ?\n FROM \"odd?name\" WHERE n = ?3");
    select->BindText(1, "a", true);
    select->BindText(2, "b", true);
    select->BindInteger(3, 7);
    ASSERT_TRUE(select->Step());
    EXPECT_EQ(select->TextView(0), "it's a ? and a ?1");
    EXPECT_EQ(select->Integer(1), 7);
    EXPECT_EQ(select->TextView(2), "?a");
    EXPECT_EQ(select->TextView(3), "b");
    EXPECT_FALSE(select->Step());
}

TEST_F(ServerConnectionTest, EveryValueComesBackAsItWent) {
    m_connection->Execute(
        "CREATE TABLE v (id int PRIMARY KEY, i bigint, r double precision, t text, b bytea)");
    struct Case {
        long long Integer;
        double Real;
        std::string Text;
    };
    // The extremes of long long, negative zero, the smallest denormal, quotes, text that looks
    // like placeholders, multibyte UTF-8 and a 1 MiB text.
    const std::vector<Case> cases = {
        {0, 0.1, ""},
        {-1, 1e300, "?"},
        {std::numeric_limits<long long>::max(), -0.0, "'single' and \"double\" quotes"},
        {std::numeric_limits<long long>::min(), 5e-324, "?1 ?2 $1 -- /*"},
        {42, 1.0 / 3,
         "\xC3\x9C"
         "ber \xE2\x82\xAC 12,50"},
        {7, -123456.789, std::string(1 << 20, 'x')},
    };
    auto insert = m_connection->Prepare("INSERT INTO v (id, i, r, t) VALUES (?, ?, ?, ?)");
    for (std::size_t at = 0; at < cases.size(); ++at) {
        insert->BindInteger(1, static_cast<long long>(at));
        insert->BindInteger(2, cases[at].Integer);
        insert->BindReal(3, cases[at].Real);
        insert->BindText(4, cases[at].Text, false);
        EXPECT_FALSE(insert->Step());
        // Reset lets the prepared insert be bound and stepped again for the next case.
        insert->Reset();
    }
    auto select = m_connection->Prepare("SELECT i, r, t FROM v WHERE id = ?1");
    for (std::size_t at = 0; at < cases.size(); ++at) {
        SCOPED_TRACE(at);
        select->BindInteger(1, static_cast<long long>(at));
        ASSERT_TRUE(select->Step());
        EXPECT_EQ(select->Type(0), StoredValue::Kind::Integer);
        EXPECT_EQ(select->Integer(0), cases[at].Integer);
        EXPECT_EQ(select->Type(1), StoredValue::Kind::Real);
        EXPECT_EQ(select->Real(1), cases[at].Real);
        // Negative zero compares equal to zero, so the sign is checked separately.
        EXPECT_EQ(std::signbit(select->Real(1)), std::signbit(cases[at].Real));
        EXPECT_EQ(select->Type(2), StoredValue::Kind::Text);
        EXPECT_EQ(select->TextView(2), cases[at].Text);
        StoredValue stored;
        // The Integer field of a real read is expected to equal RealAsInteger of the same value.
        select->ReadStored(1, stored, false);
        EXPECT_EQ(stored.Real, cases[at].Real);
        EXPECT_EQ(stored.Integer, Sage::Sql::RealAsInteger(cases[at].Real));
        EXPECT_FALSE(select->Step());
        select->Reset();
    }

    // A missing value, binary data, and a text that the server fits to the
    // column it goes into.
    m_connection->Execute("INSERT INTO v (id, b) VALUES (100, '\\x00ff10ab'::bytea)");
    auto update = m_connection->Prepare("UPDATE v SET r = ?1, t = ?2 WHERE id = 100");
    // Text bound to a double precision column is converted by the server, giving 2.5.
    update->BindText(1, "2.5", true);
    EXPECT_FALSE(update->Step());
    auto read = m_connection->Prepare("SELECT i, r, t, b FROM v WHERE id = 100");
    ASSERT_TRUE(read->Step());
    EXPECT_EQ(read->Type(0), StoredValue::Kind::Null);
    EXPECT_EQ(read->Integer(0), 0);
    EXPECT_EQ(read->TextView(0), "");
    EXPECT_EQ(read->Type(1), StoredValue::Kind::Real);
    EXPECT_EQ(read->Real(1), 2.5);
    EXPECT_EQ(read->Type(2), StoredValue::Kind::Null) << "an unbound parameter is NULL";
    EXPECT_EQ(read->Type(3), StoredValue::Kind::Blob);
    // A blob comes back as its raw bytes, including the zero byte.
    EXPECT_EQ(read->TextView(3), std::string_view("\x00\xFF\x10\xAB", 4));
    StoredValue blob;
    read->ReadStored(3, blob, true);
    // Passing true renders a blob as an upper-case hex literal, with Integer left at 0.
    EXPECT_EQ(blob.Text, "X'00FF10AB'");
    EXPECT_EQ(blob.Integer, 0);

    // A zero byte would cut the text short on the server.
    auto zero = m_connection->Prepare("SELECT ?1");
    // The zero byte is refused when it is bound, before any statement is sent.
    const auto error = Caught([&] { zero->BindText(1, std::string_view("a\0b", 3), true); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), ErrorKind::Range);
}

// Check and repair read what the store holds, number or text, as SQLite
// gives it them.
TEST_F(ServerConnectionTest, ReadsNumbersAndTextsAsTheEmbeddedStoreReadsThem) {
    // Each column tests one coercion rule for reading values the way the embedded store does.
    const auto cursor = m_connection->Prepare(
        "SELECT '12.5abc'::text, 2.9::double precision, -2.9::numeric, true, 3::smallint, "
        "'abc'::varchar");
    ASSERT_TRUE(cursor->Step());
    EXPECT_EQ(cursor->Type(0), StoredValue::Kind::Text);
    // A text column yields its leading number, so "12.5abc" reads as 12 and 12.5.
    EXPECT_EQ(cursor->Integer(0), 12);
    EXPECT_EQ(cursor->Real(0), 12.5);
    StoredValue value;
    cursor->ReadStored(0, value, true);
    EXPECT_EQ(value.Type, StoredValue::Kind::Text);
    EXPECT_EQ(value.Integer, 12);
    EXPECT_EQ(value.Real, 12.5);
    EXPECT_EQ(value.Text, "12.5abc");
    // With false, a text value gets no numbers: Integer and Real stay 0.
    cursor->ReadStored(0, value, false);
    EXPECT_EQ(value.Integer, 0);
    EXPECT_EQ(value.Real, 0);

    // Reals become integers by truncation toward zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(cursor->Integer(1), 2);
    cursor->ReadStored(1, value, true);
    EXPECT_EQ(value.Type, StoredValue::Kind::Real);
    EXPECT_EQ(value.Integer, 2);
    EXPECT_TRUE(value.Text.empty());
    // numeric is reported as Real, boolean as Integer 1 with the text "1", smallint as Integer,
    // and varchar as Text.
    EXPECT_EQ(cursor->Type(2), StoredValue::Kind::Real);
    EXPECT_EQ(cursor->Integer(2), -2);
    EXPECT_EQ(cursor->Real(2), -2.9);
    EXPECT_EQ(cursor->Type(3), StoredValue::Kind::Integer);
    EXPECT_EQ(cursor->Integer(3), 1);
    EXPECT_EQ(cursor->TextView(3), "1");
    cursor->ReadStored(4, value, true);
    EXPECT_EQ(value.Type, StoredValue::Kind::Integer);
    EXPECT_EQ(value.Real, 3.0);
    EXPECT_EQ(cursor->Type(5), StoredValue::Kind::Text);
    EXPECT_EQ(cursor->Integer(5), 0);
    EXPECT_EQ(cursor->ColumnCount(), 6);
}

// A scan stays open while the rows it passes are corrected.
TEST_F(ServerConnectionTest, InterleavesStatementsOnOneConnection) {
    m_connection->Execute("CREATE TABLE p (code text PRIMARY KEY, qty bigint)");
    // Five rows, P1 to P5, with qty 1 to 5.
    m_connection->Execute("INSERT INTO p SELECT 'P' || g, g FROM generate_series(1, 5) g");
    auto scan = m_connection->Prepare("SELECT code, qty FROM p ORDER BY qty");
    auto update = m_connection->Prepare("UPDATE p SET qty = qty + 100 WHERE code = ?1");
    auto count = m_connection->Prepare("SELECT count(*) FROM p WHERE qty > 100");
    long long seen = 0;
    std::vector<std::string> codes;
    // The scan still returns each row's original qty, since seen ends at 1+2+3+4+5 = 15. Each
    // update is visible to count straight away, and the final sum is 15 + 5×100 = 515.
    while (scan->Step()) {
        // Busy is true while a row is pending and false once Step has returned false.
        EXPECT_TRUE(scan->Busy());
        codes.emplace_back(scan->TextView(0));
        seen += scan->Integer(1);
        update->BindText(1, scan->TextView(0), false);
        EXPECT_FALSE(update->Step());
        EXPECT_EQ(update->Changes(), 1);
        update->Reset();
        ASSERT_TRUE(count->Step());
        EXPECT_EQ(count->Integer(0), static_cast<long long>(codes.size()));
        count->Reset();
    }
    EXPECT_FALSE(scan->Busy());
    EXPECT_EQ(codes, (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_EQ(seen, 15);
    EXPECT_EQ(One(*m_connection, "SELECT sum(qty) FROM p"), "515");
}

TEST_F(ServerConnectionTest, ResetClearsTheBindingsAndARunCanBeRepeated) {
    m_connection->Execute("CREATE TABLE n (x bigint)");
    m_connection->Execute("INSERT INTO n VALUES (1), (2), (3)");
    auto cursor = m_connection->Prepare("SELECT ?1");
    cursor->BindInteger(1, 5);
    ASSERT_TRUE(cursor->Step());
    EXPECT_EQ(cursor->Integer(0), 5);
    // Reset also drops the binding, so the next run reads ?1 as NULL.
    cursor->Reset();
    EXPECT_FALSE(cursor->Busy());
    ASSERT_TRUE(cursor->Step());
    EXPECT_EQ(cursor->Type(0), StoredValue::Kind::Null);
    // One statement, bound with different kinds of value in turn.
    cursor->Reset();
    // The same parameter may take text, then a real, across runs.
    cursor->BindText(1, "five", true);
    ASSERT_TRUE(cursor->Step());
    EXPECT_EQ(cursor->TextView(0), "five");
    cursor->Reset();
    cursor->BindReal(1, 0.5);
    ASSERT_TRUE(cursor->Step());
    EXPECT_EQ(cursor->Real(0), 0.5);

    // Trace: x ≥ 2 doubles 2 and 3, giving 1, 4, 6. Running again doubles 4 and 6, giving 1, 8,
    // 12, so both runs report 2 changes and the sum is 21.
    auto update = m_connection->Prepare("UPDATE n SET x = x * 2 WHERE x >= ?1");
    update->BindInteger(1, 2);
    EXPECT_FALSE(update->Step());
    EXPECT_EQ(update->Changes(), 2);
    // As SQLite, a statement that has run to its end runs again.
    EXPECT_FALSE(update->Step());
    EXPECT_EQ(update->Changes(), 2);
    EXPECT_EQ(One(*m_connection, "SELECT sum(x) FROM n"), "21");
    auto select = m_connection->Prepare("SELECT x FROM n");
    while (select->Step()) {
    }
    EXPECT_EQ(select->Changes(), 0) << "a query changes nothing";
    auto bad = m_connection->Prepare("SELECT ?1");
    // Binding a parameter number the statement does not have is Misuse.
    EXPECT_EQ(Caught([&] { bad->BindInteger(2, 1); })->Kind(), ErrorKind::Misuse);
}

TEST_F(ServerConnectionTest, KeepsTheSchemaVersionInOneRow) {
    // A fresh database reports version 0. Setting the version twice still leaves a single row.
    EXPECT_EQ(m_connection->SchemaVersion(), 0);
    m_connection->SetSchemaVersion(7);
    EXPECT_EQ(m_connection->SchemaVersion(), 7);
    m_connection->SetSchemaVersion(8);
    EXPECT_EQ(m_connection->SchemaVersion(), 8);
    EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM store_version"), "1");
}

TEST_F(ServerConnectionTest, TellsEachKindOfFailureInTheServersWords) {
    struct Case {
        std::string Setup;
        std::string Failing;
        ErrorKind Kind;
        std::string Words;
    };
    // Roles belong to the whole cluster, so the name takes the database name to stay unique across
    // tests.
    const std::string role = "clerk_" + m_database;
    // For the duplicate key, the server's detail is joined to its message with ": ". A statement
    // timeout is reported as Busy.
    const std::vector<Case> cases = {
        {"CREATE TABLE u (k int PRIMARY KEY); INSERT INTO u VALUES (1)", "INSERT INTO u VALUES (1)",
         ErrorKind::Other,
         "duplicate key value violates unique constraint \"u_pkey\": Key (k)=(1) already exists."},
        {"", "SELEC 1", ErrorKind::Other, "syntax error at or near \"SELEC\""},
        {"", "SELECT 9223372036854775807::bigint + 1", ErrorKind::Range, "bigint out of range"},
        {"SET default_transaction_read_only = on", "CREATE TABLE r (x int)", ErrorKind::ReadOnly,
         "read-only transaction"},
        {"CREATE TABLE secret (x int); CREATE ROLE " + role + "; SET ROLE " + role,
         "SELECT * FROM secret", ErrorKind::Permission, "permission denied"},
        {"SET statement_timeout = 50", "SELECT pg_sleep(5)", ErrorKind::Busy, "statement timeout"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.Failing);
        // A fresh connection for each case keeps the SET and SET ROLE of one case out of the next.
        const auto connection = Open();
        if (!entry.Setup.empty())
            connection->Execute(entry.Setup);
        const auto cursor = connection->Prepare(entry.Failing);
        const auto error = Caught([&] { cursor->Step(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Kind(), entry.Kind);
        EXPECT_NE(std::string(error->what()).find(entry.Words), std::string::npos) << error->what();
        // The connection is good for the next statement.
        EXPECT_EQ(One(*connection, "SELECT 1"), "1");
    }
}

// Trace: 1 is inserted, 2 is rolled back with its savepoint, 3 is kept by its savepoint, and the
// duplicate 1 fails inside a savepoint that is rolled back. The commit therefore leaves "1,3".
TEST_F(ServerConnectionTest, SavepointsAndTransactionsEndAsAsked) {
    m_connection->Execute("CREATE TABLE t (x int PRIMARY KEY)");
    m_connection->Begin(TransactionKind::Write);
    EXPECT_TRUE(m_connection->InTransaction());
    m_connection->Execute("INSERT INTO t VALUES (1)");
    m_connection->Begin(TransactionKind::Savepoint);
    m_connection->Execute("INSERT INTO t VALUES (2)");
    m_connection->Rollback(TransactionKind::Savepoint);
    m_connection->Begin(TransactionKind::Savepoint);
    m_connection->Execute("INSERT INTO t VALUES (3)");
    m_connection->Commit(TransactionKind::Savepoint);
    // A refused write inside a savepoint leaves the rest of the group.
    m_connection->Begin(TransactionKind::Savepoint);
    EXPECT_TRUE(Caught([&] { m_connection->Execute("INSERT INTO t VALUES (1)"); }));
    m_connection->Rollback(TransactionKind::Savepoint);
    m_connection->Commit(TransactionKind::Write);
    EXPECT_FALSE(m_connection->InTransaction());
    EXPECT_EQ(One(*m_connection, "SELECT string_agg(x::text, ',' ORDER BY x) FROM t"), "1,3");

    // A savepoint needs an open transaction, and a write cannot begin while a read transaction is
    // open. Both are Misuse.
    EXPECT_EQ(Caught([&] { m_connection->Begin(TransactionKind::Savepoint); })->Kind(),
              ErrorKind::Misuse);
    m_connection->Begin(TransactionKind::Read);
    EXPECT_EQ(Caught([&] { m_connection->Begin(TransactionKind::Write); })->Kind(),
              ErrorKind::Misuse);
    m_connection->Rollback(TransactionKind::Read);
    m_connection->Rollback(TransactionKind::Write); // none open: nothing to do, no throw
}

// The server takes COMMIT of a transaction that failed part way as a
// rollback, without an error: it must not read as a save that landed.
TEST_F(ServerConnectionTest, ACommitAfterAFailureInsideIsAFailure) {
    // The duplicate insert fails the transaction. The commit must then throw, and even the first
    // insert is gone.
    m_connection->Execute("CREATE TABLE t (x int PRIMARY KEY)");
    m_connection->Begin(TransactionKind::Write);
    m_connection->Execute("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(Caught([&] { m_connection->Execute("INSERT INTO t VALUES (1)"); }));
    const auto error = Caught([&] { m_connection->Commit(TransactionKind::Write); });
    ASSERT_TRUE(error);
    EXPECT_NE(Words(error).find("not committed"), std::string::npos) << Words(error);
    // Rollback after the failed commit is what clears InTransaction.
    m_connection->Rollback(TransactionKind::Write);
    EXPECT_FALSE(m_connection->InTransaction());
    EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM t"), "0");
}

TEST_F(ServerConnectionTest, AReadTransactionSeesOneSnapshot) {
    m_connection->Execute("CREATE TABLE t (x int)");
    const auto other = Open();
    m_connection->Begin(TransactionKind::Read);
    // The other connection's insert stays unseen until this read transaction is committed.
    EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM t"), "0");
    other->Execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM t"), "0");
    m_connection->Commit(TransactionKind::Read);
    EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM t"), "1");
}

// Writers of one company wait for each other, as on an SQLite file, so a
// read followed by a write of the same figure never loses another's change.
TEST_F(ServerConnectionTest, WriteTransactionsOfTwoConnectionsTakeTurns) {
    // Two threads each do 100 read-then-write increments. The yield widens the gap between reading
    // and writing, so a total of 200 shows that write transactions run one at a time. From the
    // lock_timeout check further down, the timeout is in milliseconds, so 20000 is 20 s.
    m_connection->Execute("CREATE TABLE counter (n bigint); INSERT INTO counter VALUES (0)");
    constexpr int kTurns = 100;
    auto work = [this] {
        const auto connection = Open();
        connection->SetBusyTimeout(20000);
        auto read = connection->Prepare("SELECT n FROM counter");
        auto write = connection->Prepare("UPDATE counter SET n = ?1");
        for (int turn = 0; turn < kTurns; ++turn) {
            connection->Begin(TransactionKind::Write);
            EXPECT_TRUE(read->Step());
            const long long n = read->Integer(0);
            read->Reset();
            std::this_thread::yield();
            write->BindInteger(1, n + 1);
            write->Step();
            write->Reset();
            connection->Commit(TransactionKind::Write);
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(One(*m_connection, "SELECT n FROM counter"), std::to_string(2 * kTurns));

    // The second writer waits while the first holds its transaction open.
    std::atomic<bool> began = false;
    m_connection->Begin(TransactionKind::Write);
    std::thread waiting([&] {
        const auto connection = Open();
        connection->SetBusyTimeout(20000);
        connection->Begin(TransactionKind::Write);
        began = true;
        connection->Commit(TransactionKind::Write);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(began);
    m_connection->Commit(TransactionKind::Write);
    waiting.join();
    EXPECT_TRUE(began);
}

TEST_F(ServerConnectionTest, AWriterThatWaitsTooLongIsBusy) {
    m_connection->Execute("CREATE TABLE p (code text PRIMARY KEY, qty int); "
                          "INSERT INTO p VALUES ('A', 1)");
    // The open write transaction holds the row lock on 'A'.
    m_connection->Begin(TransactionKind::Write);
    m_connection->Execute("UPDATE p SET qty = 2 WHERE code = 'A'");

    const auto other = Open();
    // With a 100 ms timeout both the update and Begin(Write) give up as Busy, and the failed Begin
    // leaves no transaction open.
    other->SetBusyTimeout(100);
    const auto started = std::chrono::steady_clock::now();
    auto update = other->Prepare("UPDATE p SET qty = 3 WHERE code = ?1");
    update->BindText(1, "A", true);
    const auto rowLocked = Caught([&] { update->Step(); });
    ASSERT_TRUE(rowLocked);
    EXPECT_EQ(rowLocked->Kind(), ErrorKind::Busy) << rowLocked->what();
    const auto writeLocked = Caught([&] { other->Begin(TransactionKind::Write); });
    ASSERT_TRUE(writeLocked);
    EXPECT_EQ(writeLocked->Kind(), ErrorKind::Busy) << writeLocked->what();
    EXPECT_FALSE(other->InTransaction());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // A timeout set inside a transaction outlives its rollback, as SQLite's.
    other->Begin(TransactionKind::Read);
    other->SetBusyTimeout(150);
    other->Rollback(TransactionKind::Read);
    // The busy timeout is kept in lock_timeout, and the value set inside the rolled-back
    // transaction remains.
    EXPECT_EQ(One(*other, "SHOW lock_timeout"), "150ms");
    m_connection->Rollback(TransactionKind::Write);
}

TEST_F(ServerConnectionTest, AStatementOutlivingItsConnectionFindsItClosed) {
    auto cursor = m_connection->Prepare("SELECT 1");
    // With the connection destroyed, Step on the cursor reports Misuse.
    m_connection.reset();
    const auto error = Caught([&] { cursor->Step(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), ErrorKind::Misuse);
}

TEST_F(ServerConnectionTest, AServerThatCannotBeReachedIsNamedWithItsReason) {
    // No server listens in this folder, so the message names the folder, the port and the system's
    // reason.
    const std::string folder = m_cluster->Folder() + "/nowhere";
    const auto error = Caught(
        [&] { Sage::Sql::OpenServer("host=" + folder + " port=5999 user=postgres dbname=acme"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), ErrorKind::Unreachable);
    const std::string words = error->what();
    EXPECT_NE(words.find("socket folder " + folder + ", port 5999"), std::string::npos) << words;
    EXPECT_NE(words.find("No such file or directory"), std::string::npos) << words;

    // A server that answered is not one that cannot be reached.
    const auto missing = Caught([&] { Open(" dbname=no_such_company"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Kind(), ErrorKind::Unreachable);
    EXPECT_NE(Words(missing).find(", port " + std::to_string(m_cluster->Port()) +
                                  " was reached, but it has no database no_such_company"),
              std::string::npos)
        << Words(missing);
    EXPECT_EQ(Words(missing).find("cannot be reached"), std::string::npos) << Words(missing);
    // An unknown role gets the server's FATAL text without its state code or source location.
    const auto stranger = Caught([&] { Open(" user=no_such_role"); });
    ASSERT_TRUE(stranger);
    EXPECT_NE(Words(stranger).find(" was reached, but it refused the connection: "),
              std::string::npos)
        << Words(stranger);
    EXPECT_NE(Words(stranger).find("FATAL: role \"no_such_role\" does not exist"),
              std::string::npos)
        << Words(stranger);
    // Asked for only to tell the two apart: the server's state and the place
    // in its source stay out of the words.
    EXPECT_EQ(Words(stranger).find("28000"), std::string::npos) << Words(stranger);
    EXPECT_EQ(Words(stranger).find("LOCATION"), std::string::npos) << Words(stranger);
}

// The server going away in the middle of a save, politely or as a crash.
class ServerStoppedTest : public ServerConnectionTest,
                          public ::testing::WithParamInterface<PgCluster::StopMode> {};

TEST_P(ServerStoppedTest, MidTransactionLosesTheConnectionAndNothingIsWritten) {
    m_connection->Execute("CREATE TABLE moves (n int)");
    m_connection->Begin(TransactionKind::Write);
    m_connection->Execute("INSERT INTO moves VALUES (1)");
    auto insert = m_connection->Prepare("INSERT INTO moves VALUES (?1)");
    // The server stops after the first insert was sent but before the second one.
    m_cluster->Stop(GetParam());

    insert->BindInteger(1, 2);
    const auto error = Caught([&] { insert->Step(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), ErrorKind::Lost) << error->what();
    EXPECT_FALSE(std::string(error->what()).empty());
    // Rollback of a lost connection does not throw and ends the transaction. Commit and Execute
    // then report Lost.
    m_connection->Rollback(TransactionKind::Write);
    EXPECT_FALSE(m_connection->InTransaction());
    EXPECT_EQ(Caught([&] { m_connection->Commit(TransactionKind::Write); })->Kind(),
              ErrorKind::Lost);
    EXPECT_EQ(Caught([&] { m_connection->Execute("SELECT 1"); })->Kind(), ErrorKind::Lost);
    const auto down = Caught([&] { Open(); });
    ASSERT_TRUE(down);
    EXPECT_EQ(down->Kind(), ErrorKind::Unreachable);
    EXPECT_NE(Words(down).find(m_cluster->Folder()), std::string::npos) << Words(down);

    // After restarting, the count of 0 shows that the uncommitted first insert never landed.
    m_cluster->Start();
    EXPECT_EQ(One(*Open(), "SELECT count(*) FROM moves"), "0");
}

INSTANTIATE_TEST_SUITE_P(StopModes, ServerStoppedTest,
                         ::testing::Values(PgCluster::StopMode::Fast,
                                           PgCluster::StopMode::Immediate),
                         [](const auto& param) {
                             // Gives each instantiated test the name of its stop mode.
                             return param.param == PgCluster::StopMode::Fast ? "Fast" : "Immediate";
                         });

// A long result read as it comes: every row in order, and the connection
// keeps to it until the last row is read or the statement is reset.
TEST_F(ServerConnectionTest, StreamsALongResultRowByRow) {
    const auto rows =
        m_connection->Prepare("SELECT g, 'row ' || g FROM generate_series(1, ?1) AS g ORDER BY g");
    // In stream mode rows are read as they arrive. The statement holds the connection, so a second
    // Execute during the stream is Misuse.
    rows->Stream();
    // With broken 0 the loop reads all 20000 rows, since read is at least 1 when compared. With 5
    // it stops after five rows.
    for (const int broken : {0, 5}) {
        SCOPED_TRACE(broken ? "broken off" : "read to the end");
        rows->BindInteger(1, 20000);
        long long read = 0;
        while (rows->Step()) {
            ++read;
            ASSERT_EQ(rows->Integer(0), read);
            ASSERT_EQ(rows->TextView(1), "row " + std::to_string(read));
            if (read == 3) {
                const auto other = Caught([&] { m_connection->Execute("SELECT 1"); });
                ASSERT_TRUE(other);
                EXPECT_EQ(other->Kind(), ErrorKind::Misuse) << Words(other);
            }
            if (read == broken)
                break;
        }
        EXPECT_EQ(read, broken ? broken : 20000);
        // Reset releases the connection, whether the rows ran out or the loop stopped early.
        rows->Reset();
        EXPECT_EQ(One(*m_connection, "SELECT 41 + 1"), "42");
    }
    // A statement that goes part way through its rows lets the connection go.
    {
        // Destroying a statement part way through its rows also frees the connection.
        const auto dropped = m_connection->Prepare("SELECT g FROM generate_series(1, 20000) AS g");
        dropped->Stream();
        ASSERT_TRUE(dropped->Step());
    }
    EXPECT_EQ(One(*m_connection, "SELECT 41 + 1"), "42");
    // A failure part way ends the rows with the server's words.
    const auto failing =
        m_connection->Prepare("SELECT 1 / (5000 - g) FROM generate_series(1, 10000) AS g");
    failing->Stream();
    const auto error = Caught([&] {
        while (failing->Step()) {
        }
    });
    ASSERT_TRUE(error);
    EXPECT_NE(Words(error).find("division by zero"), std::string::npos) << Words(error);
    failing->Reset();
    EXPECT_EQ(One(*m_connection, "SELECT 41 + 1"), "42");
}

// A server that takes a statement and then stops answering (its process
// frozen, as by a machine that hangs): the wait ends at the bound, naming the
// server. A write that was not answered is never committed; a commit that
// was not answered may land later, and the failure says so.
TEST_F(ServerConnectionTest, AServerThatStopsAnsweringIsGivenUpAtTheBound) {
    // Sets a 2-second answer bound for this test only. The destructor removes it, even when a
    // fatal assertion returns early.
    struct AnswerBound {
        AnswerBound() { ::setenv("TALLYROW_SERVER_ANSWER_SECONDS", "2", 1); }
        ~AnswerBound() { ::unsetenv("TALLYROW_SERVER_ANSWER_SECONDS"); }
    } bound;
    m_connection->Execute("CREATE TABLE moves (n int)");
    // The words expected to name the frozen server and the bound.
    const std::string server = "the database server on the socket folder " + m_cluster->Folder() +
                               ", port " + std::to_string(m_cluster->Port()) +
                               " gave no answer within 2 seconds";
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "frozen at the commit" : "frozen at a write");
        m_connection->Execute("DELETE FROM moves");
        const auto frozen = Open();
        // The server process that serves this connection, which SIGSTOP freezes.
        const pid_t backend = std::stoi(One(*frozen, "SELECT pg_backend_pid()"));
        frozen->Begin(TransactionKind::Write);
        // At commit, the insert is sent before the freeze, so the freeze catches the Commit.
        // Otherwise it catches the insert and Commit is never reached.
        if (atCommit)
            frozen->Execute("INSERT INTO moves VALUES (1)");
        ASSERT_EQ(::kill(backend, SIGSTOP), 0);
        const auto start = std::chrono::steady_clock::now();
        const auto error = Caught([&] {
            if (!atCommit)
                frozen->Execute("INSERT INTO moves VALUES (1)");
            frozen->Commit(TransactionKind::Write);
        });
        const auto waited = std::chrono::steady_clock::now() - start;
        ::kill(backend, SIGCONT);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Kind(), ErrorKind::Lost);
        EXPECT_NE(Words(error).find(server), std::string::npos) << Words(error);
        EXPECT_NE(Words(error).find(atCommit ? "whether the changes were stored is known only once"
                                             : "nothing that was not committed was written"),
                  std::string::npos)
            << Words(error);
        // The wait must last at least the 2-second bound, and it must also end well within a
        // minute.
        EXPECT_GE(waited, std::chrono::seconds(2));
        EXPECT_LT(waited, std::chrono::seconds(60));
        // The connection is given up: nothing more is sent on it.
        EXPECT_EQ(Caught([&] { frozen->Execute("SELECT 1"); })->Kind(), ErrorKind::Misuse);
        // Once the server runs again it finds the connection gone.
        std::string left = "1";
        // Polls for up to 200 × 50 ms = 10 s until the resumed process has left pg_stat_activity.
        for (int tries = 0; tries < 200 && left != "0"; ++tries) {
            left = One(*m_connection, "SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                          std::to_string(backend));
            if (left != "0")
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(left, "0");
        // Only the frozen write is sure not to be stored. The frozen commit may have landed.
        if (!atCommit) {
            EXPECT_EQ(One(*m_connection, "SELECT count(*) FROM moves"), "0");
        }
    }
}

// A login's lock lives as long as the connection of the program that holds
// it: kill -9 of the program frees it.
TEST_F(ServerConnectionTest, ASessionLockDiesWithAKilledProcess) {
    // Read before fork, so the child uses the same connection string with its own connection.
    const std::string conninfo = m_cluster->ConnInfo(m_database);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes advisory lock (7, 23) in its session and sends '1' through the pipe, then
    // waits forever holding it. Any failure sends '0' instead.
    if (child == 0) {
        ::close(ends[0]);
        char answer = '0';
        try {
            const auto connection = Sage::Sql::OpenServer(conninfo);
            if (One(*connection, "SELECT pg_try_advisory_lock(7, 23)") == "1")
                answer = '1';
            (void)!::write(ends[1], &answer, 1);
            for (;;)
                ::pause();
        } catch (...) {
        }
        (void)!::write(ends[1], &answer, 1);
        ::_exit(1);
    }
    ::close(ends[1]);
    pollfd wait = {ends[0], POLLIN, 0};
    char answer = 0;
    // Waits up to 20 s for the child's one-byte answer.
    const bool answered = ::poll(&wait, 1, 20000) == 1 && ::read(ends[0], &answer, 1) == 1;
    ::close(ends[0]);
    EXPECT_TRUE(answered && answer == '1') << "the child could not take the lock";
    // While the child holds the lock, the parent's try returns false, which reads as "0".
    EXPECT_EQ(One(*m_connection, "SELECT pg_try_advisory_lock(7, 23)"), "0");

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string taken = "0";
    // Retries for up to 100 × 50 ms = 5 s until the server has noticed the killed connection and
    // freed the lock.
    for (int attempt = 0; attempt < 100 && taken != "1"; ++attempt) {
        taken = One(*m_connection, "SELECT pg_try_advisory_lock(7, 23)");
        if (taken != "1")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(taken, "1");
}

} // namespace
