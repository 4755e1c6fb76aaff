#include "sage/server_connection.h"
#include "sage/server_errors.h"
#include "sage/server_parameters.h"
#include "sage/server_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Sage::Sql::ErrorKind;
using Sage::Sql::StoreError;

// The one SQL text both backends run: parameters renumbered for the server,
// everything quoted or commented left alone.
TEST(ServerParameters, TranslatesEveryParameterOutsideQuotesAndComments) {
    struct Case {
        std::string Sql;
        std::string Server;
        int Count;
    };
    const std::vector<Case> cases = {
        {"SELECT 1", "SELECT 1", 0},
        {"SELECT ?1, ?2", "SELECT $1, $2", 2},
        {"SELECT ?, ?", "SELECT $1, $2", 2},
        {"SELECT ?2, ?", "SELECT $2, $3", 3}, // a bare ? follows the highest so far
        {"SELECT ?3, ?1, ?", "SELECT $3, $1, $4", 4},
        {"SELECT ?12", "SELECT $12", 12},
        {"SELECT ?1+?1", "SELECT $1+$1", 1},
        {"WHERE a=?1 AND b='?2'", "WHERE a=$1 AND b='?2'", 1},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
        {"SELECT \"odd?name\", ?", "SELECT \"odd?name\", $1", 1},
        {"SELECT \"a\"\"?\", ?", "SELECT \"a\"\"?\", $1", 1},
        {"SELECT ? -- why? ?1\n, ?", "SELECT $1 -- why? ?1\n, $2", 2},
        {"SELECT ? -- to the end ?", "SELECT $1 -- to the end ?", 1},
        {"SELECT /* ? /* ?9 */ ? */ ?", "SELECT /* ? /* ?9 */ ? */ $1", 1},
        {"SELECT 'open ?", "SELECT 'open ?", 0},
        {"SELECT a-?1", "SELECT a-$1", 1},
        {"SELECT a/?1", "SELECT a/$1", 1},
        {"SELECT '\xC3\xA9?', ?", "SELECT '\xC3\xA9?', $1", 1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.Sql);
        const Sage::Sql::ServerSql server = Sage::Sql::TranslateParameters(entry.Sql);
        EXPECT_EQ(server.Text, entry.Server);
        EXPECT_EQ(server.ParameterCount, entry.Count);
    }
}

TEST(ServerParameters, RefusesNumbersSqliteWouldRefuse) {
    for (const std::string sql : {"SELECT ?0", "SELECT ?32767", "SELECT ?99999999999999999999"}) {
        SCOPED_TRACE(sql);
        try {
            Sage::Sql::TranslateParameters(sql);
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::Misuse);
        }
    }
    EXPECT_EQ(Sage::Sql::TranslateParameters("SELECT ?32766").ParameterCount, 32766);
}

// A text read as a number as SQLite reads it (sqlite3_column_int64 and
// sqlite3_column_double of the same text gave these), so that check and
// repair find the same on either backend.
TEST(ServerValues, ReadsTheLeadingNumberOfATextAsSqliteDoes) {
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string Text;
        long long Integer;
        double Real;
    };
    const std::vector<Case> cases = {
        {"12abc", 12, 12},
        {"  12", 12, 12},
        {"\t-7x", -7, -7},
        {"\n3", 3, 3},
        {"+5", 5, 5},
        {"1.9", 1, 1.9},
        {"-1.9", -1, -1.9},
        {"1e3", 1, 1000},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1e+2x", 1, 100},
        {"1.5e3", 1, 1500},
        {" +.5e1", 0, 5},
        {".5", 0, 0.5},
        {"5.", 5, 5},
        {".", 0, 0},
        {"", 0, 0},
        {" ", 0, 0},
        {"abc", 0, 0},
        {"0x10", 0, 0},
        {"inf", 0, 0},
        {"nan", 0, 0},
        {"- 5", 0, 0},
        {"1,5", 1, 1},
        {"12 34", 12, 12},
        {"00012", 12, 12},
        {"\xD9\xA1\xD9\xA2", 0, 0}, // Arabic-Indic digits are no digits
        {"9223372036854775807", most, 9223372036854775807.0},
        {"9223372036854775808", most, 9223372036854775808.0},
        {"-9223372036854775808", least, -9223372036854775808.0},
        {"-9223372036854775809", least, -9223372036854775809.0},
        {"99999999999999999999999", most, 1e23},
        {"1e999", 1, infinity},
        {"-1e999", -1, -infinity},
        {"1e-999", 1, 0},
        {"0.000000000000000000000000000001e-999", 0, 0},
        {"123456789012345678901234567890e-330", most, 1.2345678901234568e-301},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.Text);
        EXPECT_EQ(Sage::Sql::LeadingInteger(entry.Text), entry.Integer);
        EXPECT_EQ(Sage::Sql::LeadingReal(entry.Text), entry.Real);
    }
    // The sign of a zero is kept, as SQLite keeps it.
    EXPECT_TRUE(std::signbit(Sage::Sql::LeadingReal("-")));
    EXPECT_TRUE(std::signbit(Sage::Sql::LeadingReal("  -0.0")));
}

TEST(ServerValues, ReadsARealAsAWholeNumberAsSqliteDoes) {
    constexpr long long most = std::numeric_limits<long long>::max();
    constexpr long long least = std::numeric_limits<long long>::min();
    const std::vector<std::pair<double, long long>> cases = {
        {1.9, 1},
        {-1.9, -1},
        {0.0, 0},
        {1e19, most},
        {-1e19, least},
        {9.3e18, most},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), most},
    };
    for (const auto& [real, integer] : cases) {
        SCOPED_TRACE(real);
        EXPECT_EQ(Sage::Sql::RealAsInteger(real), integer);
    }
}

// Parameters go out as text: each must read back as the very same number.
TEST(ServerValues, WritesNumbersThatReadBackExactly) {
    for (const double value : {0.1, 1e300, -0.0, 5e-324, 1.0 / 3, 123456.789, -2.5e-8}) {
        SCOPED_TRACE(value);
        const double back = Sage::Sql::ServerReal(Sage::Sql::RealParameterText(value));
        EXPECT_EQ(back, value);
        EXPECT_EQ(std::signbit(back), std::signbit(value));
    }
    for (const long long value :
         {0LL, -1LL, std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()})
        EXPECT_EQ(Sage::Sql::ServerInteger(Sage::Sql::IntegerParameterText(value)), value);
    // What the server writes for numbers a double cannot say plainly.
    EXPECT_EQ(Sage::Sql::ServerReal("Infinity"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Sage::Sql::ServerReal("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Sage::Sql::ServerReal("NaN")));
    EXPECT_EQ(Sage::Sql::ServerInteger("12.75"), 12);
    EXPECT_EQ(Sage::Sql::ServerInteger("t"), 1);
    EXPECT_EQ(Sage::Sql::ServerInteger("f"), 0);
}

TEST(ServerErrors, TellsTheKindOfFailureFromItsState) {
    const std::vector<std::pair<std::string, ErrorKind>> cases = {
        {"23505", ErrorKind::Other},      {"42P01", ErrorKind::Other},
        {"08006", ErrorKind::Lost},       {"08001", ErrorKind::Lost},
        {"53100", ErrorKind::Full},       {"53200", ErrorKind::Other},
        {"40001", ErrorKind::Busy},       {"40P01", ErrorKind::Busy},
        {"55P03", ErrorKind::Busy},       {"57014", ErrorKind::Busy},
        {"42501", ErrorKind::Permission}, {"25006", ErrorKind::ReadOnly},
        {"22003", ErrorKind::Range},      {"57P01", ErrorKind::Lost},
        {"57P02", ErrorKind::Lost},       {"57P03", ErrorKind::Lost},
        {"", ErrorKind::Other},           {"0800", ErrorKind::Other},
    };
    for (const auto& [state, kind] : cases) {
        SCOPED_TRACE(state);
        EXPECT_EQ(Sage::Sql::ServerErrorKind(state), kind);
    }
    EXPECT_EQ(Sage::Sql::OneLine("server closed the connection unexpectedly\n\tThis probably "
                                 "means\n"),
              "server closed the connection unexpectedly This probably means");
}

// The STORE= line of a setup file that may lie on a shared drive: anyone
// who may write it must not be able to send a desk's password, or its
// connection stripped of SSL, anywhere the desk did not choose.
TEST(StoreAddress, AcceptsTheKeysThatNameADatabaseAndRefusesEveryOther) {
    struct Case {
        std::string Text;
        bool Accepted;
        std::string Words; // in the reason
    };
    const std::vector<Case> cases = {
        {"service=tallyrow_acme", true, ""},
        {"service=tallyrow_acme dbname=acme user=clerk sslmode=verify-full", true, ""},
        {"host=db.office.lan dbname=acme user=clerk", true, ""},
        {"host=db.office.lan port=5433 dbname=acme sslmode=require application_name=desk4", true,
         ""},
        {"host=192.0.2.7 port=1 dbname=acme", true, ""},
        {"host=::1 port=65535 dbname=acme", true, ""},
        {"host=/var/run/postgresql dbname='acme books'", true, ""},
        // As the tests' own cluster is named.
        {"host='/tmp/tallyrow pg' port=54321 user=postgres dbname=tallyrow_test_1", true, ""},
        {"postgresql://db.office.lan:5433/acme?sslmode=require", true, ""},
        {"postgresql://clerk@db.office.lan/acme", true, ""},
        {"postgresql:///acme?host=/var/run/postgresql", true, ""},
        {"", false, "names no database server"},
        {"   ", false, "names no database server"},
        {"service=acme\n", false, "control character"},
        {"service=acme\thost=x", false, "control character"},
        {"host=x\x7F", false, "control character"},
        {"password=secret dbname=acme", false, "~/.pgpass"},
        {"dbname=acme password=''", false, "holds a password"},
        {"dbname=acme sslcert=/k.crt sslpassword=phrase", false, "holds a password"},
        {"dbname=acme  PASSWORD=x", false, "no connection string"}, // keywords are lower case
        {"postgresql://clerk:secret@db.office.lan/acme", false, "holds a password"},
        {"postgres://db.office.lan/acme?password=secret", false, "holds a password"},
        {"tallyrow_acme", false, "service=NAME"},
        {"dbname='acme", false, "no connection string"},
        {"colour=blue", false, "colour"},
        {"postgresql://[::1", false, "no connection string"},
        {std::string(5000, 'a') + "=b", false, "longer than"},
        // Where the connection goes is the service file's alone.
        {"service=acme hostaddr=203.0.113.9 port=5432", false, "may not hold hostaddr"},
        {"service=acme host=203.0.113.9", false, "names a service and host= besides"},
        {"service=acme port=5433", false, "names a service and port= besides"},
        {"postgresql://203.0.113.9/acme?service=acme", false, "names a service and host="},
        {"host=db.office.lan hostaddr=203.0.113.9 dbname=acme", false, "may not hold hostaddr"},
        // What would weaken or redirect the connection, or hang it.
        {"service=acme sslmode=disable", false, "sslmode= is weaker than require"},
        {"host=db.office.lan dbname=acme sslmode=prefer", false, "weaker than require"},
        {"postgresql://db.office.lan/acme?sslmode=allow", false, "weaker than require"},
        {"service=acme options='-c search_path=second'", false, "may not hold options"},
        {"postgresql://db.office.lan/acme?options=-csearch_path%3Dsecond", false,
         "may not hold options"},
        {"service=acme connect_timeout=0", false, "may not hold connect_timeout"},
        {"dbname=acme passfile=/home/clerk/.pgpass", false, "may not hold passfile"},
        {"service=acme sslrootcert=/srv/share/evil.pem", false, "may not hold sslrootcert"},
        {"service=acme gssencmode=disable", false, "may not hold gssencmode"},
        {"host=db.office.lan dbname=acme target_session_attrs=any", false,
         "may not hold target_session_attrs"},
        // Each value bounded and sensible.
        {"host=db.office.lan port=0 dbname=acme", false, "port= is no port number"},
        {"host=db.office.lan port=65536 dbname=acme", false, "port= is no port number"},
        {"host=db.office.lan port=54x dbname=acme", false, "port= is no port number"},
        {"host=a,b dbname=acme", false, "host= names more than one server"},
        {"host=relative/folder dbname=acme", false, "host= is neither"},
        {"host=" + std::string(300, 'h') + " dbname=acme", false, "host= is longer than"},
        {"host='' dbname=acme", false, "host= names nothing"},
        {"service=''", false, "service= names nothing"},
        {"service='acme books'", false, "service= may hold only"},
        {"dbname=" + std::string(64, 'd'), false, "dbname= is longer than 63"},
        {"user=" + std::string(64, 'u') + " dbname=acme", false, "user= is longer than 63"},
        {"host=db.office.lan dbname='host=203.0.113.9 dbname=acme'", false,
         "dbname= is itself a connection string"},
        {"dbname=postgresql://203.0.113.9/acme", false, "is itself a connection string"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.Text);
        const MKesLib::Status usable = Sage::CheckStoreAddress(entry.Text);
        EXPECT_EQ(usable.Ok(), entry.Accepted) << usable.Reason();
        if (!entry.Accepted) {
            EXPECT_NE(usable.Reason().find(entry.Words), std::string::npos) << usable.Reason();
        }
    }
}

} // namespace
