#include "sage/server_connection.h"

#include "sage/server_errors.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

// The STORE= line of a setup file that anyone who may write the shared
// folder may write, read by every desk that opens the company. The line
// may only say which database the company is: where the connection goes
// and how it is secured stay the desk's own (its service file, ~/.pgpass,
// its PG... variables), or the line could send a desk's password, or its
// connection stripped of SSL, to a server of the writer's choosing.

namespace Sage {
namespace {

// A text longer than this is no connection string.
constexpr std::size_t kLongestStoreAddress = 4096;
// The server's names (databases, users) are at most 63 bytes long.
constexpr std::size_t kLongestServerName = 63;
// A host name, or a socket folder, longer than this names nothing real.
constexpr std::size_t kLongestHost = 255;

struct OptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Why a key a line may not hold is refused, for the keys whose harm is
// worth naming; every other key gets the general reason.
std::string RefusedKeyReason(std::string_view key) {
    static const std::map<std::string_view, std::string_view> reasons = {
        {"hostaddr", "it sends the connection to an address other than the host whose password "
                     "~/.pgpass gives"},
        {"passfile", "it chooses the file a password is taken from"},
        {"options", "it changes the server's settings for the connection, such as the schema "
                    "the company's tables are looked for in, which would let two companies "
                    "share one set of tables and logins"},
        {"connect_timeout", "the program waits for the server a time of its own"},
        {"requiressl", "how the connection is secured is set by sslmode"},
        {"client_encoding", "the program talks to the server in UTF-8"},
    };
    const auto found = reasons.find(key);
    if (found != reasons.end())
        return std::string(found->second);
    return "how a desk connects (SSL keys and certificates, Kerberos, timeouts and the like) "
           "is set in its own service file or PG... variables, not in a file others may write";
}

// An empty text when `value` may stand for `key`, else why not.
std::string ValueFault(std::string_view key, std::string_view value) {
    if (value.empty())
        return key == "host" || key == "service" ? "names nothing" : "is empty";
    if (key == "host") {
        if (value.size() > kLongestHost)
            return "is longer than " + std::to_string(kLongestHost) + " characters";
        // A comma makes a list of servers to try in turn.
        if (value.find(',') != std::string_view::npos)
            return "names more than one server";
        if (value.starts_with('/'))
            return {};
        const bool hostName = std::all_of(value.begin(), value.end(), [](char c) {
            return IsAsciiLetterOrDigit(c) || c == '.' || c == '-' || c == '_' || c == ':';
        });
        return hostName ? std::string()
                        : std::string("is neither a host name, an address nor the absolute path "
                                      "of a socket folder");
    }
    if (key == "port") {
        if (value.size() > 5 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return "is no port number from 1 to 65535";
        const int port = std::stoi(std::string(value));
        return port >= 1 && port <= 65535 ? std::string()
                                          : std::string("is no port number from 1 to 65535");
    }
    if (key == "sslmode") {
        // Weaker modes would let a line undo what a hardened service file,
        // or PGSSLMODE, asks for.
        for (const std::string_view strong : {"require", "verify-ca", "verify-full"})
            if (value == strong)
                return {};
        return "is weaker than require: the password and the books could cross the network "
               "unencrypted";
    }
    if (value.size() > kLongestServerName)
        return "is longer than " + std::to_string(kLongestServerName) + " characters";
    if (key == "service") {
        const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            return IsAsciiLetterOrDigit(c) || c == '.' || c == '-' || c == '_';
        });
        return plain ? std::string()
                     : std::string("may hold only letters, digits, '.', '-' and '_'");
    }
    // libpq reads a database name holding '=' or starting as a URI as a
    // whole connection string of its own, which no check here would see.
    if (key == "dbname" && (value.find('=') != std::string_view::npos ||
                            value.starts_with("postgresql://") || value.starts_with("postgres://")))
        return "is itself a connection string";
    return {};
}

} // namespace

MKesLib::Status CheckStoreAddress(const std::string& text) {
    if (text.find_first_not_of(' ') == std::string::npos)
        return MKesLib::Status::Refused("the STORE= line names no database server");
    if (text.size() > kLongestStoreAddress)
        return MKesLib::Status::Refused("the STORE= line is longer than " +
                                        std::to_string(kLongestStoreAddress) + " characters");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return MKesLib::Status::Refused("the STORE= line holds a control character");
    }
    // libpq reads both forms, KEY=value and postgresql://..., into the same
    // keys: the checks below hold for either.
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, OptionsDeleter> options(
        PQconninfoParse(text.c_str(), &error));
    if (!options) {
        std::string reason = "the STORE= line is no connection string: " +
                             Sql::OneLine(error ? error : "there was no memory to read it");
        if (text.find('=') == std::string::npos && text.find("://") == std::string::npos)
            reason += " (a service is named as service=NAME)";
        PQfreemem(error);
        return MKesLib::Status::Refused(reason);
    }
    std::map<std::string, std::string> given;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (option->val)
            given.emplace(option->keyword, option->val);

    // The pass phrase of an SSL key is as secret as a password.
    if (given.contains("password") || given.contains("sslpassword"))
        return MKesLib::Status::Refused(
            "the STORE= line holds a password, and setup.dta may lie on a shared drive "
            "where others can read it: keep the password in ~/.pgpass, in the service "
            "file or in Kerberos instead");
    static constexpr std::string_view kAllowed[] = {
        "service", "host", "port", "dbname", "user", "sslmode", "application_name"};
    for (const auto& [key, value] : given) {
        if (std::find(std::begin(kAllowed), std::end(kAllowed), key) == std::end(kAllowed))
            return MKesLib::Status::Refused(
                "the STORE= line may not hold " + key + ": " + RefusedKeyReason(key) +
                ". It may name the company's database only: service=, or host=, port=, "
                "dbname= and user=, with sslmode= (require or stronger) and "
                "application_name=");
        if (const std::string fault = ValueFault(key, value); !fault.empty()) {
            std::string reason = "the STORE= line's " + key;
            reason += "= ";
            reason += fault;
            return MKesLib::Status::Refused(reason);
        }
    }
    if (given.contains("service")) {
        for (const char* key : {"host", "port"}) {
            if (given.contains(key))
                return MKesLib::Status::Refused(
                    std::string("the STORE= line names a service and ") + key +
                    "= besides: the service file alone says where the company's server is, "
                    "and the password it gives must go nowhere else");
        }
    }
    return {};
}

} // namespace Sage
