#include "support/pg_cluster.h"

#include "sage/server_connection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {
namespace {

namespace fs = std::filesystem;

// A Unix socket's path may hold 107 bytes; the socket's own name takes 16.
constexpr std::size_t kLongestSocketFolder = 80;

bool IsProgram(const fs::path& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// The folder of initdb and pg_ctl: Debian keeps them apart from the
// programs on the path, one folder for each major version.
std::string ServerBinaries() {
    if (const char* chosen = std::getenv("TALLYROW_PG_BINDIR"); chosen && *chosen)
        return chosen;
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = entry.path() / "bin";
        if (IsProgram(bin / "initdb") && IsProgram(bin / "pg_ctl"))
            found.emplace_back(std::atoi(entry.path().filename().c_str()), bin.string());
    }
    if (!found.empty())
        return std::max_element(found.begin(), found.end())->second;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty() && IsProgram(fs::path(folder) / "initdb"))
                return folder;
    }
    throw std::runtime_error("initdb of the database server was not found (scripts/install-deps "
                             "installs postgresql; TALLYROW_PG_BINDIR names another folder)");
}

std::string FolderBase() {
    std::error_code error;
    std::string base = fs::temp_directory_path(error).string();
    const bool plain = std::all_of(base.begin(), base.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '-' || c == '_' ||
               c == '.';
    });
    if (error || !plain || base.size() > kLongestSocketFolder - 20)
        base = "/tmp";
    return base;
}

std::string Tail(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text;
}

// A value in a libpq connection string or the server's settings file.
std::string Quoted(const std::string& value, char escape) {
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += escape == '\\' ? '\\' : c;
        quoted += c;
    }
    return quoted + "'";
}

std::vector<char*> Arguments(std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (std::string& argument : command)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    return arguments;
}

// Where the first initdb of these server programs is kept for the next
// runs: beside the test binary, in a build folder its user trusts (a
// cluster planted in a shared temporary folder would run its settings as
// the tests' user). Empty when there is no such place.
std::string TemplateFolder(const std::string& binaries) {
    std::error_code error;
    const fs::path binary = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // The form of the template: counted up whenever the initdb options or
    // the settings written into it change.
    constexpr int kTemplateForm = 1;
    return (binary.parent_path() /
            ("pg-template-" + std::to_string(std::hash<std::string>()(binaries)) + "-" +
             std::to_string(kTemplateForm)))
        .string();
}

// A template is used only when it is a real folder of the cluster's user
// that nobody else may change.
bool UsableTemplate(const std::string& folder, uid_t owner) {
    struct stat status = {};
    if (folder.empty() || ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    if (status.st_uid != owner || (status.st_mode & 077) != 0)
        return false;
    return ::access((folder + "/PG_VERSION").c_str(), F_OK) == 0;
}

} // namespace

PgCluster::PgCluster() : m_owner(::getpid()) {
    const auto started = std::chrono::steady_clock::now();
    m_binaries = ServerBinaries();
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (!user)
            throw std::runtime_error("the tests run as root, and the postgres system user that "
                                     "should run the database server is missing");
        m_asOtherUser = true;
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    std::string pattern = FolderBase() + "/tallyrow-pg-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder for the database cluster could be made");
    m_folder = pattern;
    m_data = m_folder + "/data";
    m_port = 20000 + static_cast<int>(::getpid() % 40000);
    try {
        // Only the server's user (and root) may reach the socket: the
        // cluster trusts whoever connects.
        if (m_asOtherUser && ::chown(m_folder.c_str(), m_uid, m_gid) != 0)
            throw std::runtime_error("the cluster's folder could not be given to postgres");
        StartWatcher();
        MakeData();
        std::ofstream settings(m_data + "/postgresql.conf", std::ios::app);
        settings << "unix_socket_directories = " << Quoted(m_folder, '\'') << "\n"
                 << "port = " << m_port << "\n";
        settings.close();
        if (!settings)
            throw std::runtime_error("the cluster's settings could not be written");
        Start();
    } catch (...) {
        Remove();
        throw;
    }
    m_startSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void PgCluster::MakeData() {
    // initdb takes most of a cluster's start; a copy of its first result,
    // kept beside the test binary, takes a tenth of it.
    const std::string saved = TemplateFolder(m_binaries);
    if (UsableTemplate(saved, m_asOtherUser ? m_uid : ::geteuid())) {
        try {
            Run({"/bin/cp", "-a", saved, m_data}, "copy");
            return;
        } catch (const std::exception&) {
            std::error_code error;
            fs::remove_all(m_data, error);
        }
    }
    Run(AsServerUser({m_binaries + "/initdb", "-D", m_data, "-U", "postgres", "--auth=trust",
                      "--no-sync", "-E", "UTF8", "--locale=C"}),
        "initdb");
    std::ofstream settings(m_data + "/postgresql.conf", std::ios::app);
    settings << "\nlisten_addresses = ''\n"
             << "fsync = off\nfull_page_writes = off\nmax_connections = 50\n";
    settings.close();
    if (!settings)
        throw std::runtime_error("the cluster's settings could not be written");
    if (saved.empty())
        return;
    // Made under another name and renamed whole, so that a test binary run
    // beside this one never copies half a template.
    const std::string making = saved + ".making-" + std::to_string(::getpid());
    try {
        Run({"/bin/cp", "-a", m_data, making}, "copy");
        std::error_code error;
        fs::rename(making, saved, error);
    } catch (const std::exception&) {
    }
    std::error_code error;
    fs::remove_all(making, error);
}

PgCluster::~PgCluster() {
    // A child forked by a test that ends with exit() must not take the
    // cluster of its parent with it.
    if (::getpid() == m_owner)
        Remove();
}

PgCluster& PgCluster::Shared() {
    static std::string failure;
    static const std::unique_ptr<PgCluster> cluster = []() -> std::unique_ptr<PgCluster> {
        try {
            return std::make_unique<PgCluster>();
        } catch (const std::exception& error) {
            failure = error.what();
            return nullptr;
        }
    }();
    if (!cluster)
        throw std::runtime_error("the throw-away database cluster could not be made: " + failure);
    return *cluster;
}

std::string PgCluster::ConnInfo(const std::string& database) const {
    return "host=" + Quoted(m_folder, '\\') + " port=" + std::to_string(m_port) +
           " user=postgres dbname=" + Quoted(database, '\\');
}

std::string PgCluster::CreateDatabase() {
    const std::string name = "tallyrow_test_" + std::to_string(++m_databases);
    auto connection = Sage::Sql::OpenServer(ConnInfo("postgres"));
    // A copy of the files is quicker than one through the log, for a
    // cluster that never syncs.
    connection->Execute("CREATE DATABASE " + name + " STRATEGY = FILE_COPY");
    return name;
}

std::string PgCluster::CopyDatabase(const std::string& from) {
    // Only names this object made may be pasted into the statement.
    if (!from.starts_with("tallyrow_test_") ||
        from.find_first_not_of("0123456789", 14) != std::string::npos)
        throw std::runtime_error("No database " + from + " was made by this cluster");
    const std::string name = "tallyrow_test_" + std::to_string(++m_databases);
    auto connection = Sage::Sql::OpenServer(ConnInfo("postgres"));
    connection->Execute("CREATE DATABASE " + name + " TEMPLATE " + from + " STRATEGY = FILE_COPY");
    return name;
}

void PgCluster::Stop(StopMode mode) {
    Run(AsServerUser({m_binaries + "/pg_ctl", "-D", m_data, "-w", "-s", "-m",
                      mode == StopMode::Fast ? "fast" : "immediate", "stop"}),
        "pg_ctl stop");
    m_running = false;
}

void PgCluster::Start() {
    Run(AsServerUser({m_binaries + "/pg_ctl", "-D", m_data, "-l", m_folder + "/server.log", "-w",
                      "-t", "60", "-s", "start"}),
        "pg_ctl start");
    m_running = true;
}

std::vector<std::string> PgCluster::AsServerUser(std::vector<std::string> command) const {
    if (!m_asOtherUser)
        return command;
    std::vector<std::string> prefixed = {"/usr/bin/setpriv", "--reuid=" + std::to_string(m_uid),
                                         "--regid=" + std::to_string(m_gid), "--clear-groups",
                                         "--"};
    prefixed.insert(prefixed.end(), command.begin(), command.end());
    return prefixed;
}

void PgCluster::Run(const std::vector<std::string>& command, const std::string& what) const {
    const std::string log = m_folder + "/" + what.substr(what.rfind(' ') + 1) + ".log";
    std::vector<std::string> words = command;
    const std::vector<char*> arguments = Arguments(words);
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0)
        throw std::runtime_error("no log for " + what + " could be made in " + m_folder);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        // The server must not hold the test's folder as its working folder.
        if (::chdir("/") != 0)
            ::_exit(126);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(output);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(what + " failed (" + log + "): " + Tail(log) +
                                 (what == "pg_ctl start" ? Tail(m_folder + "/server.log") : ""));
}

void PgCluster::StartWatcher() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the cluster's watcher");
    // It waits for the test binary to end, whichever way: when the pipe
    // closes and the cluster is still there, it stops it and removes it.
    std::vector<std::string> command = {
        "/bin/sh",
        "-c",
        "folder=$1; data=$2; shift 2; cat >/dev/null 2>&1; "
        "if [ -d \"$data\" ]; then \"$@\" -D \"$data\" -m immediate -w stop >/dev/null 2>&1; "
        "rm -rf -- \"$folder\"; fi",
        "pg-cluster-watcher",
        m_folder,
        m_data};
    for (const std::string& word : AsServerUser({m_binaries + "/pg_ctl"}))
        command.push_back(word);
    const std::vector<char*> arguments = Arguments(command);
    const pid_t child = ::fork();
    if (child == 0) {
        // Its own session: a test runner that kills the test's process
        // group must leave the watcher to clean up.
        ::setsid();
        ::dup2(ends[0], 0);
        const int output = ::open("/dev/null", O_WRONLY);
        ::dup2(output, 1);
        ::dup2(output, 2);
        if (::chdir("/") != 0)
            ::_exit(126);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    if (child < 0) {
        ::close(ends[1]);
        throw std::runtime_error("the cluster's watcher could not be started");
    }
    m_watcher = child;
    m_watcherPipe = ends[1];
}

void PgCluster::Remove() noexcept {
    if (m_running) {
        try {
            Stop(StopMode::Immediate);
        } catch (...) {
            // The server would not stop: it goes as a crash would.
            std::ifstream pidFile(m_data + "/postmaster.pid");
            pid_t server = 0;
            if (pidFile >> server && server > 0)
                ::kill(server, SIGQUIT);
        }
        m_running = false;
    }
    std::error_code error;
    fs::remove_all(m_folder, error);
    if (m_watcherPipe >= 0) {
        ::close(m_watcherPipe);
        m_watcherPipe = -1;
    }
    if (m_watcher > 0) {
        int status = 0;
        while (::waitpid(m_watcher, &status, 0) < 0 && errno == EINTR) {
        }
        m_watcher = 0;
    }
}

} // namespace TestSupport
