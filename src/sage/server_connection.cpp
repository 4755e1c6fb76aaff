#include "sage/server_connection.h"

#include "shared/hex_digits.h"

#include "sage/server_errors.h"
#include "sage/server_parameters.h"
#include "sage/server_values.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unordered_map>
#include <vector>

namespace Sage::Sql {
namespace {

// The server's numbers for the built-in types a company's columns hold.
constexpr Oid kUnknownType = 0; // the server infers the type from where it stands
constexpr Oid kBoolType = 16;
constexpr Oid kByteaType = 17;
constexpr Oid kInt8Type = 20;
constexpr Oid kInt2Type = 21;
constexpr Oid kInt4Type = 23;
constexpr Oid kFloat4Type = 700;
constexpr Oid kFloat8Type = 701;
constexpr Oid kNumericType = 1700;

// The advisory lock every write transaction takes first, so that writers of
// one company wait for each other as they do on an SQLite file: "tallyrow"
// in ASCII. It lives in the one-number key space, apart from any lock taken
// with two numbers.
constexpr const char* kBeginWrite = "BEGIN; SELECT pg_advisory_xact_lock(8386103194290384759)";

// Beyond this many prepared statements the connection forgets them all at
// its next quiet moment, so SQL made on the fly cannot grow it without end.
constexpr std::size_t kMostPrepared = 1000;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

void SwallowNotice(void*, const char*) {
    // Notices (a table that already exists ...) are no failure, and a
    // desktop program has no terminal to print them to.
}

std::string ErrorText(PGconn* handle, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary && *primary) {
        std::string text = OneLine(primary);
        const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
        if (detail && *detail)
            text += ": " + OneLine(detail);
        return text;
    }
    // libpq's own failures (a connection that broke off) carry only a message.
    const char* message = result ? PQresultErrorMessage(result) : nullptr;
    if (!message || !*message)
        message = handle ? PQerrorMessage(handle) : nullptr;
    std::string text = OneLine(message ? message : "");
    return text.empty() ? std::string("the database server gave no reason") : text;
}

[[noreturn]] void ThrowFailure(PGconn* handle, const PGresult* result) {
    const std::string text = ErrorText(handle, result);
    // Every error the server reports has its state; one without is libpq's
    // own, about the connection (closed, broken off, a socket that failed),
    // though libpq may see the connection as gone only at the next call.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (!handle || PQstatus(handle) == CONNECTION_BAD || !state || !*state)
        throw StoreError(ErrorKind::Lost, text);
    throw StoreError(ServerErrorKind(state), text);
}

std::string_view SqlState(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

bool Succeeded(const PGresult* result) {
    if (!result)
        return false;
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

// How long the program waits for the server's answer to one statement
// before it gives the connection up: a server that has stopped answering
// (a frozen machine, a lost network) would otherwise hold the program for
// ever. Long enough for the largest statement the program sends (the index
// of a million products' transactions); TALLYROW_SERVER_ANSWER_SECONDS sets
// another, from 1 second to a day.
int AnswerSeconds() {
    constexpr int kDefaultSeconds = 300;
    constexpr int kMostSeconds = 24 * 60 * 60;
    const char* given = std::getenv("TALLYROW_SERVER_ANSWER_SECONDS");
    if (!given || !*given)
        return kDefaultSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(given, &end, 10);
    return *end == '\0' && seconds >= 1 && seconds <= kMostSeconds ? static_cast<int>(seconds)
                                                                   : kDefaultSeconds;
}

// The connection a Connection and its cursors share: a statement may be
// destroyed after the connection it came from, and must then find it closed.
class Link {
public:
    Link(PGconn* handle, std::string serverName)
        : m_handle(handle), m_serverName(std::move(serverName)), m_answerSeconds(AnswerSeconds()) {}
    ~Link() { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void Close() noexcept {
        PQfinish(m_handle);
        m_handle = nullptr;
        m_prepared.clear();
    }

    PGconn* Handle() const {
        if (!m_handle)
            throw StoreError(ErrorKind::Misuse, "the connection to the database server is closed");
        if (m_streaming)
            throw StoreError(ErrorKind::Misuse,
                             "the rows of another statement are still coming from the database "
                             "server");
        return m_handle;
    }
    PGconn* HandleOrNull() const noexcept { return m_handle; }

    Result Check(PGresult* raw) const {
        Result result(raw);
        if (!Succeeded(raw))
            ThrowFailure(m_handle, raw);
        return result;
    }

    Result Exec(const char* sql) { return Check(Answer(PQsendQuery(Handle(), sql))); }

    // The result of what was just sent (PQsend...), as PQexec would give it:
    // the first failure, else the last result. Waits at most m_answerSeconds
    // for the server; past that the connection is closed, so that nothing
    // of an open transaction can be committed, and the failure says so.
    // A commit that is not answered may still land once the server runs
    // again, and the failure says that instead.
    PGresult* Answer(int sent, bool committing = false) {
        PGconn* handle = Handle();
        if (!sent)
            return nullptr;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(m_answerSeconds);
        const bool flushed = Flush(handle, deadline, committing);
        PGresult* kept = nullptr;
        for (;;) {
            if (flushed)
                AwaitResult(handle, deadline, committing);
            PGresult* result = PQgetResult(handle);
            if (!result)
                break;
            if (kept && !Succeeded(kept)) {
                PQclear(result);
                continue;
            }
            PQclear(kept);
            kept = result;
        }
        return kept;
    }

    PGTransactionStatusType TransactionStatus() const noexcept {
        return m_handle ? PQtransactionStatus(m_handle) : PQTRANS_UNKNOWN;
    }

    // The name of the statement prepared for `sql` with these parameter
    // types, prepared now when it is not yet.
    const std::string& Prepared(const std::string& sql, const std::vector<Oid>& types) {
        std::string key(reinterpret_cast<const char*>(types.data()), types.size() * sizeof(Oid));
        key += '\0';
        key += sql;
        const auto found = m_prepared.find(key);
        if (found != m_prepared.end())
            return found->second;
        if (m_prepared.size() >= kMostPrepared && TransactionStatus() == PQTRANS_IDLE) {
            Exec("DEALLOCATE ALL");
            m_prepared.clear();
        }
        std::string name = "tallyrow_" + std::to_string(++m_lastName);
        Check(Answer(PQsendPrepare(Handle(), name.c_str(), sql.c_str(),
                                   static_cast<int>(types.size()), types.data())));
        return m_prepared.emplace(std::move(key), std::move(name)).first->second;
    }

    // Forgets a statement the server will no longer run as prepared (the
    // table under it changed); its name is never used again.
    void Forget(const std::string& name) {
        for (auto entry = m_prepared.begin(); entry != m_prepared.end(); ++entry) {
            if (entry->second == name) {
                m_prepared.erase(entry);
                return;
            }
        }
    }

    // The rows of what was just sent (PQsend...) one at a time, each waited
    // for within the bound: memory holds one row, not the whole result. No
    // other statement runs on the connection until EndStream.
    void StartStream(int sent) {
        PGconn* handle = Handle();
        if (!sent)
            Check(nullptr);
        m_streaming = true;
        if (!PQsetSingleRowMode(handle)) {
            EndStream();
            throw StoreError(ErrorKind::Misuse, "the rows could not be read one at a time");
        }
        Flush(handle, Deadline(), false);
    }
    // The next row (PGRES_SINGLE_TUPLE), the result that ends the rows, or
    // an error; nullptr after that.
    PGresult* Streamed() {
        if (!m_handle)
            return nullptr;
        AwaitResult(m_handle, Deadline(), false);
        return PQgetResult(m_handle);
    }
    // Reads what is left of the rows, so that the connection can be used
    // again; a connection given up on the way is closed.
    void EndStream() noexcept {
        try {
            while (PGresult* left = Streamed())
                PQclear(left);
        } catch (const StoreError&) {
            // Closed by the wait: nothing is left to read.
        }
        m_streaming = false;
    }
    bool Streaming() const { return m_streaming; }

private:
    std::chrono::steady_clock::time_point Deadline() const {
        return std::chrono::steady_clock::now() + std::chrono::seconds(m_answerSeconds);
    }

    // Sends what libpq holds; false when the connection failed.
    bool Flush(PGconn* handle, std::chrono::steady_clock::time_point deadline, bool committing) {
        int flushed = 0;
        while ((flushed = PQflush(handle)) == 1)
            WaitFor(handle, POLLIN | POLLOUT, deadline, committing);
        return flushed == 0;
    }

    // Until a result can be had without waiting (or the connection failed).
    void AwaitResult(PGconn* handle, std::chrono::steady_clock::time_point deadline,
                     bool committing) {
        while (PQisBusy(handle)) {
            WaitFor(handle, POLLIN, deadline, committing);
            if (!PQconsumeInput(handle))
                return;
        }
    }

    void WaitFor(PGconn* handle, short events, std::chrono::steady_clock::time_point deadline,
                 bool committing) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{PQsocket(handle), events, 0};
            const int ready =
                wait.fd < 0
                    ? 0
                    : poll(&wait, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return;
            if (ready == 0 && left.count() <= 0)
                break;
        }
        Close();
        const std::string unanswered =
            m_serverName + " gave no answer within " + std::to_string(m_answerSeconds) + " seconds";
        if (committing)
            throw StoreError(ErrorKind::Lost,
                             unanswered + " to the commit, so the connection to it was closed: "
                                          "whether the changes were stored is known only once "
                                          "the server answers again");
        throw StoreError(ErrorKind::Lost, unanswered +
                                              ", so the connection to it was closed: nothing that "
                                              "was not committed was written");
    }

    PGconn* m_handle;
    bool m_streaming = false;
    std::string m_serverName;
    int m_answerSeconds;
    std::unordered_map<std::string, std::string> m_prepared;
    unsigned long long m_lastName = 0;
};

StoredValue::Kind KindOfType(Oid type) {
    switch (type) {
    case kBoolType:
    case kInt2Type:
    case kInt4Type:
    case kInt8Type:
        return StoredValue::Kind::Integer;
    case kFloat4Type:
    case kFloat8Type:
    case kNumericType:
        return StoredValue::Kind::Real;
    case kByteaType:
        return StoredValue::Kind::Blob;
    default:
        return StoredValue::Kind::Text;
    }
}

// One statement on the server. Its whole result is fetched at the first
// Step, so that other statements can run on the connection while a scan is
// part way through its rows.
class ServerCursor final : public Cursor {
public:
    ServerCursor(std::shared_ptr<Link> link, ServerSql sql)
        : m_link(std::move(link)), m_sql(std::move(sql)),
          m_parameters(static_cast<std::size_t>(m_sql.ParameterCount)) {}
    // Rows still coming are read off, so that the connection can be used.
    ~ServerCursor() override {
        if (m_streaming)
            m_link->EndStream();
    }
    ServerCursor(const ServerCursor&) = delete;
    ServerCursor& operator=(const ServerCursor&) = delete;

    void BindInteger(int index, long long value) override {
        Bind(index, kInt8Type, IntegerParameterText(value));
    }
    void BindReal(int index, double value) override {
        Bind(index, kFloat8Type, RealParameterText(value));
    }
    void BindText(int index, std::string_view value, bool) override {
        // The server's texts end at a zero byte: cut short there, the text
        // would be stored wrong without a word.
        if (value.find('\0') != std::string_view::npos)
            throw StoreError(ErrorKind::Range,
                             "a text holding a zero byte cannot be stored on the database server");
        // Always copied: libpq reads a parameter up to its zero byte.
        Bind(index, kUnknownType, std::string(value));
    }

    bool Step() override {
        if (m_streamed)
            return StepStreamed();
        if (m_state != State::Rows) {
            Run();
            m_row = 0;
        } else {
            ++m_row;
        }
        if (m_row < PQntuples(m_result.get())) {
            m_state = State::Rows;
            return true;
        }
        m_state = State::Done;
        return false;
    }

    void Reset() noexcept override {
        if (m_streaming) {
            m_link->EndStream();
            m_streaming = false;
        }
        for (Parameter& parameter : m_parameters)
            parameter = Parameter();
        m_result.reset();
        m_columnKinds.clear();
        m_state = State::Ready;
        m_row = 0;
    }

    bool Busy() const override { return m_state == State::Rows; }

    void Stream() override { m_streamed = true; }

    bool MoveTo(long long row) override {
        if (m_streamed || !m_result || row < 0 || row >= PQntuples(m_result.get()))
            return false;
        m_row = static_cast<int>(row);
        m_state = State::Rows;
        return true;
    }

    int ColumnCount() const override { return m_result ? PQnfields(m_result.get()) : 0; }

    StoredValue::Kind Type(int column) const override {
        if (!HasValue(column))
            return StoredValue::Kind::Null;
        return m_columnKinds[static_cast<std::size_t>(column)];
    }

    long long Integer(int column) const override {
        switch (Type(column)) {
        case StoredValue::Kind::Null:
            return 0;
        case StoredValue::Kind::Integer:
        case StoredValue::Kind::Real:
            return ServerInteger(Cell(column));
        case StoredValue::Kind::Text:
        case StoredValue::Kind::Blob:
            break;
        }
        return LeadingInteger(TextView(column));
    }

    double Real(int column) const override {
        switch (Type(column)) {
        case StoredValue::Kind::Null:
            return 0;
        case StoredValue::Kind::Integer:
            return static_cast<double>(ServerInteger(Cell(column)));
        case StoredValue::Kind::Real:
            return ServerReal(Cell(column));
        case StoredValue::Kind::Text:
        case StoredValue::Kind::Blob:
            break;
        }
        return LeadingReal(TextView(column));
    }

    std::string_view TextView(int column) const override {
        switch (Type(column)) {
        case StoredValue::Kind::Null:
            return {};
        case StoredValue::Kind::Blob:
            return BlobBytes(column);
        case StoredValue::Kind::Integer:
            // A boolean reads as SQLite would hold it.
            if (PQftype(m_result.get(), column) == kBoolType)
                return Cell(column) == "t" ? "1" : "0";
            break;
        case StoredValue::Kind::Real:
        case StoredValue::Kind::Text:
            break;
        }
        return Cell(column);
    }

    void ReadStored(int column, StoredValue& value, bool textAsNumber) const override {
        value.Type = Type(column);
        value.Integer = 0;
        value.Real = 0;
        value.Text.clear();
        switch (value.Type) {
        case StoredValue::Kind::Null:
            return;
        case StoredValue::Kind::Integer:
            value.Integer = Integer(column);
            value.Real = static_cast<double>(value.Integer);
            return;
        case StoredValue::Kind::Real:
            value.Real = ServerReal(Cell(column));
            value.Integer = RealAsInteger(value.Real);
            return;
        case StoredValue::Kind::Blob:
            BlobText(column, value.Text);
            return;
        case StoredValue::Kind::Text:
            break;
        }
        const std::string_view text = Cell(column);
        if (textAsNumber) {
            value.Integer = LeadingInteger(text);
            value.Real = LeadingReal(text);
        }
        value.Text.assign(text);
    }

    long long Changes() const override { return m_changes; }

private:
    enum class State { Ready, Rows, Done };

    struct Parameter {
        bool Bound = false;
        Oid Type = kUnknownType;
        std::string Text;
    };

    void Bind(int index, Oid type, std::string text) {
        if (index < 1 || index > m_sql.ParameterCount)
            throw StoreError(ErrorKind::Misuse,
                             "no parameter " + std::to_string(index) + " in: " + m_sql.Text);
        if (m_state != State::Ready) {
            // As SQLite: binding again after a run starts the next one.
            m_result.reset();
            m_columnKinds.clear();
            m_state = State::Ready;
        }
        Parameter& parameter = m_parameters[static_cast<std::size_t>(index - 1)];
        parameter.Bound = true;
        parameter.Type = type;
        parameter.Text = std::move(text);
    }

    // One row a step, as the server sends them.
    bool StepStreamed() {
        if (m_state != State::Rows) {
            m_result.reset();
            m_columnKinds.clear();
            m_changes = 0;
            const auto [types, values] = ParametersToSend();
            const std::string name = m_link->Prepared(m_sql.Text, types);
            m_link->StartStream(PQsendQueryPrepared(m_link->Handle(), name.c_str(),
                                                    static_cast<int>(values.size()), values.data(),
                                                    nullptr, nullptr, 0));
            m_streaming = true;
        }
        m_result = Result(m_link->Streamed());
        m_row = 0;
        if (m_result && PQresultStatus(m_result.get()) == PGRES_SINGLE_TUPLE) {
            // Each row is a result of its own, at its row 0.
            TakeColumns();
            m_state = State::Rows;
            return true;
        }
        // The end of the rows, or a failure: either way the stream is over.
        Result last = std::move(m_result);
        m_link->EndStream();
        m_streaming = false;
        m_state = State::Done;
        if (!Succeeded(last.get()))
            m_link->Check(last.release());
        return false;
    }

    // The bound parameters' types and texts (null for one not bound), as
    // libpq takes them; the texts stay the parameters' own.
    std::pair<std::vector<Oid>, std::vector<const char*>> ParametersToSend() const {
        std::pair<std::vector<Oid>, std::vector<const char*>> sent;
        sent.first.reserve(m_parameters.size());
        sent.second.reserve(m_parameters.size());
        for (const Parameter& parameter : m_parameters) {
            sent.first.push_back(parameter.Type);
            sent.second.push_back(parameter.Bound ? parameter.Text.c_str() : nullptr);
        }
        return sent;
    }

    // The kinds of the result's columns, and room for their binary values.
    void TakeColumns() {
        const int columns = PQnfields(m_result.get());
        m_columnKinds.clear();
        for (int column = 0; column < columns; ++column)
            m_columnKinds.push_back(KindOfType(PQftype(m_result.get(), column)));
        m_blobRow.assign(static_cast<std::size_t>(columns), -1);
        m_blobBytes.resize(static_cast<std::size_t>(columns));
    }

    void Run() {
        m_result.reset();
        m_columnKinds.clear();
        m_changes = 0;
        const auto [types, values] = ParametersToSend();
        // A table altered since the statement was prepared may make the
        // server refuse the prepared form once; outside a transaction it is
        // prepared afresh and run again.
        for (int attempt = 0;; ++attempt) {
            const std::string name = m_link->Prepared(m_sql.Text, types);
            PGresult* raw = m_link->Answer(PQsendQueryPrepared(m_link->Handle(), name.c_str(),
                                                               static_cast<int>(values.size()),
                                                               values.data(), nullptr, nullptr, 0));
            if (!Succeeded(raw) && SqlState(raw) == "0A000") {
                m_link->Forget(name);
                if (attempt == 0 && m_link->TransactionStatus() == PQTRANS_IDLE) {
                    PQclear(raw);
                    continue;
                }
            }
            m_result = m_link->Check(raw);
            break;
        }
        TakeColumns();
        const std::string_view command = PQcmdStatus(m_result.get());
        const bool changing = command.starts_with("INSERT") || command.starts_with("UPDATE") ||
                              command.starts_with("DELETE") || command.starts_with("MERGE");
        m_changes = changing ? ServerInteger(PQcmdTuples(m_result.get())) : 0;
    }

    bool HasValue(int column) const {
        return m_state == State::Rows && column >= 0 &&
               column < static_cast<int>(m_columnKinds.size()) &&
               !PQgetisnull(m_result.get(), m_row, column);
    }

    std::string_view Cell(int column) const {
        return {PQgetvalue(m_result.get(), m_row, column),
                static_cast<std::size_t>(PQgetlength(m_result.get(), m_row, column))};
    }

    // The server writes binary data as \x and two hex digits a byte.
    std::string_view HexDigits(int column) const {
        std::string_view text = Cell(column);
        if (text.starts_with("\\x"))
            text.remove_prefix(2);
        return text;
    }

    std::string_view BlobBytes(int column) const {
        const auto at = static_cast<std::size_t>(column);
        if (m_blobRow[at] != m_row) {
            const std::string_view digits = HexDigits(column);
            std::string& bytes = m_blobBytes[at];
            bytes.clear();
            bytes.reserve(digits.size() / 2);
            for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
                // The server writes only hex digits here.
                bytes.push_back(static_cast<char>(MKesLib::HexDigitValue(digits[i]) * 16 +
                                                  MKesLib::HexDigitValue(digits[i + 1])));
            m_blobRow[at] = m_row;
        }
        return m_blobBytes[at];
    }

    // X'..' with capital hex digits, as the journal writes binary data.
    void BlobText(int column, std::string& text) const {
        const std::string_view digits = HexDigits(column);
        text.reserve(digits.size() + 3);
        text += "X'";
        for (const char c : digits)
            text += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
        text += '\'';
    }

    std::shared_ptr<Link> m_link;
    ServerSql m_sql;
    std::vector<Parameter> m_parameters;
    Result m_result;
    std::vector<StoredValue::Kind> m_columnKinds;
    State m_state = State::Ready;
    bool m_streamed = false;  // rows read one at a time (Stream)
    bool m_streaming = false; // a streamed run is under way
    int m_row = 0;
    long long m_changes = 0;
    // A binary value's bytes, made when first asked for on a row.
    mutable std::vector<int> m_blobRow;
    mutable std::vector<std::string> m_blobBytes;
};

// Where the connection went (or would have gone), for a message: the socket
// folder or host, the port and the service.
std::string ServerName(PGconn* handle, const std::string& conninfo) {
    std::string host = handle && PQhost(handle) ? PQhost(handle) : "";
    const std::string port = handle && PQport(handle) ? PQport(handle) : "";
    std::string service;
    char* error = nullptr;
    if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error)) {
        for (const PQconninfoOption* option = options; option->keyword; ++option)
            if (std::strcmp(option->keyword, "service") == 0 && option->val && *option->val)
                service = option->val;
        PQconninfoFree(options);
    }
    PQfreemem(error);
    std::string name = "the database server";
    if (!service.empty())
        name += " of service " + service;
    if (host.starts_with('/') || host.starts_with('@'))
        name += " on the socket folder " + host;
    else if (!host.empty())
        name += " at " + host;
    if (!port.empty())
        name += (host.empty() ? " on port " : ", port ") + port;
    return name;
}

// How long a connection may take to be made.
constexpr int kConnectSeconds = 10;

// Waits until the connection started on `handle` is made or has failed,
// for at most kConnectSeconds: libpq's connect_timeout holds only for the
// connections it waits for itself.
bool CompleteConnection(PGconn* handle) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kConnectSeconds);
    PostgresPollingStatusType state =
        PQstatus(handle) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{PQsocket(handle),
                    static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (wait.fd < 0 || left.count() <= 0)
            return false;
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0)
            state = PQconnectPoll(handle);
    }
    return state == PGRES_POLLING_OK;
}

// Why the connection on `handle` was not made, naming the server: one the
// server refused is told apart from one that never reached it.
std::string RefusalText(PGconn* handle, const std::string& conninfo) {
    const std::string server = ServerName(handle, conninfo);
    if (PQstatus(handle) != CONNECTION_BAD)
        return server + " cannot be reached: it gave no answer within " +
               std::to_string(kConnectSeconds) + " seconds";
    const ConnectionFailure failure = ReadConnectionFailure(PQerrorMessage(handle));
    if (failure.State == "3D000") // invalid catalog name
        return server + " was reached, but it has no database " +
               (PQdb(handle) ? std::string(PQdb(handle)) : std::string());
    if (!failure.State.empty())
        return server + " was reached, but it refused the connection: " + failure.Text;
    return server + " cannot be reached: " + failure.Text;
}

// One connection to a company's database on the server.
class ServerConnection final : public Connection {
public:
    explicit ServerConnection(const std::string& conninfo) {
        // The conninfo is read first; the encoding and the name after it
        // are ours.
        // Over a network, TCP keepalives find a server that went away (a
        // machine switched off, a link cut) within a minute or so, where the
        // system's own default would take hours.
        const char* keywords[] = {
            "dbname",          "client_encoding",     "application_name", "keepalives",
            "keepalives_idle", "keepalives_interval", "keepalives_count", nullptr};
        const char* values[] = {conninfo.c_str(), "UTF8", "tallyrow", "1", "30", "10", "3",
                                nullptr};
        PGconn* handle = PQconnectStartParams(keywords, values, 1);
        if (!handle)
            throw StoreError(ErrorKind::Unreachable,
                             "there was no memory to connect to the database server");
        // In their verbose form libpq's words carry the server's SQLSTATE,
        // which tells a server that was reached and refused from one that
        // was not reached at all.
        PQsetErrorVerbosity(handle, PQERRORS_VERBOSE);
        if (!CompleteConnection(handle)) {
            const std::string text = RefusalText(handle, conninfo);
            PQfinish(handle);
            throw StoreError(ErrorKind::Unreachable, text);
        }
        PQsetErrorVerbosity(handle, PQERRORS_DEFAULT);
        PQsetNoticeProcessor(handle, SwallowNotice, nullptr);
        // Sending never blocks either: a query is sent as the server takes
        // it, within the time the answer is waited for.
        PQsetnonblocking(handle, 1);
        m_link = std::make_shared<Link>(handle, ServerName(handle, conninfo));
        // Doubles written in full, so that every one reads back the same;
        // binary data in hex, as the cursors read it.
        m_link->Exec("SET extra_float_digits = 3; SET bytea_output = 'hex'");
        const Result readOnly =
            m_link->Exec("SELECT current_setting('default_transaction_read_only') = 'on' OR "
                         "pg_is_in_recovery()");
        m_readOnly = std::string_view(PQgetvalue(readOnly.get(), 0, 0)) == "t";
    }
    ~ServerConnection() override { m_link->Close(); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    Backend Kind() const override { return Backend::Server; }

    std::unique_ptr<Cursor> Prepare(std::string_view sql) override {
        return std::make_unique<ServerCursor>(m_link, TranslateParameters(sql));
    }

    void Execute(std::string_view sql) override { m_link->Exec(std::string(sql).c_str()); }

    void Begin(TransactionKind kind) override {
        if (kind == TransactionKind::Savepoint) {
            // SQLite would open a transaction here; a savepoint that commits
            // nothing on its release would be a save that never lands.
            if (!InTransaction())
                throw StoreError(ErrorKind::Misuse, "a savepoint needs an open transaction");
            m_link->Exec("SAVEPOINT tallyrow_write");
            return;
        }
        if (InTransaction())
            throw StoreError(ErrorKind::Misuse, "a transaction is already open");
        try {
            m_link->Exec(kind == TransactionKind::Read ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                                       : kBeginWrite);
        } catch (const StoreError&) {
            // The write lock was not had (a lock timeout): nothing is open.
            RollbackQuietly("ROLLBACK");
            throw;
        }
    }

    void Commit(TransactionKind kind) override {
        if (kind == TransactionKind::Savepoint) {
            m_link->Exec("RELEASE tallyrow_write");
            return;
        }
        if (m_link->TransactionStatus() == PQTRANS_IDLE)
            throw StoreError(ErrorKind::Misuse, "no transaction is open to commit");
        // The server answers COMMIT of a transaction that failed part way
        // with a rollback and no error: that must not read as saved.
        if (m_link->TransactionStatus() == PQTRANS_INERROR)
            throw StoreError(ErrorKind::Other,
                             "the transaction failed part way and was not committed");
        const Result result =
            m_link->Check(m_link->Answer(PQsendQuery(m_link->Handle(), "COMMIT"), true));
        if (std::string_view(PQcmdStatus(result.get())) != "COMMIT")
            throw StoreError(ErrorKind::Other, "the database server rolled the transaction back");
        m_timeoutInTransaction = false;
    }

    void Rollback(TransactionKind kind) noexcept override {
        const PGTransactionStatusType status = m_link->TransactionStatus();
        if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR)
            return;
        if (kind == TransactionKind::Savepoint) {
            RollbackQuietly("ROLLBACK TO tallyrow_write; RELEASE tallyrow_write");
            return;
        }
        RollbackQuietly("ROLLBACK");
        if (m_timeoutInTransaction) {
            // A SET inside the transaction went with it.
            m_timeoutInTransaction = false;
            try {
                ApplyTimeout();
            } catch (...) {
            }
        }
    }

    bool InTransaction() const override {
        const PGTransactionStatusType status = m_link->TransactionStatus();
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }

    bool ReadOnly() const override { return m_readOnly; }

    void SetBusyTimeout(int milliseconds) override {
        // 0 waits for ever on the server, where SQLite does not wait at all.
        m_lockTimeout = milliseconds > 0 ? milliseconds : 1;
        ApplyTimeout();
        if (InTransaction())
            m_timeoutInTransaction = true;
    }

    long long SchemaVersion() override {
        const Result exists = m_link->Exec("SELECT to_regclass('store_version') IS NOT NULL");
        if (std::string_view(PQgetvalue(exists.get(), 0, 0)) != "t")
            return 0;
        const Result version = m_link->Exec("SELECT version FROM store_version");
        return PQntuples(version.get()) > 0 ? ServerInteger(PQgetvalue(version.get(), 0, 0)) : 0;
    }

    void SetSchemaVersion(long long version) override {
        m_link->Exec("CREATE TABLE IF NOT EXISTS store_version(version bigint NOT NULL)");
        const std::string text = IntegerParameterText(version);
        const char* values[] = {text.c_str()};
        const Oid types[] = {kInt8Type};
        // One row whatever was there: changed when it is, else added.
        m_link->Check(m_link->Answer(PQsendQueryParams(
            m_link->Handle(),
            "WITH changed AS (UPDATE store_version SET version = $1 RETURNING 1) "
            "INSERT INTO store_version(version) SELECT $1 WHERE NOT EXISTS (SELECT 1 FROM changed)",
            1, types, values, nullptr, nullptr, 0)));
    }

private:
    void RollbackQuietly(const char* sql) noexcept {
        PGconn* handle = m_link->HandleOrNull();
        if (!handle || PQstatus(handle) != CONNECTION_OK)
            return;
        try {
            PQclear(m_link->Answer(PQsendQuery(handle, sql)));
        } catch (const StoreError&) {
            // A server that does not answer is given up; it rolls back itself.
        }
    }

    void ApplyTimeout() {
        m_link->Exec(("SET lock_timeout = " + std::to_string(m_lockTimeout)).c_str());
    }

    std::shared_ptr<Link> m_link;
    bool m_readOnly = false;
    int m_lockTimeout = 0;
    bool m_timeoutInTransaction = false;
};

} // namespace

std::unique_ptr<Connection> OpenServer(const std::string& conninfo) {
    return std::make_unique<ServerConnection>(conninfo);
}

} // namespace Sage::Sql
