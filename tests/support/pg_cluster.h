#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// A throw-away database cluster for the server tests of one test binary:
// initdb in a fresh temporary folder, the server listening only on a Unix
// socket in that folder, nothing on the network. Run as the postgres system
// user when the tests run as root (the server refuses to run as root). It
// is stopped and its folder removed when the object goes, and by a watcher
// process when the test binary dies without a word (a crash, a kill).
class PgCluster {
public:
    enum class StopMode { Fast, Immediate };

    // Throws std::runtime_error with the reason when the cluster cannot be
    // made: a server test fails then, it never skips.
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The cluster of this test binary, made at the first call. Throws
    // std::runtime_error at every call when it could not be made.
    static PgCluster& Shared();

    // A libpq connection string for a database of the cluster.
    std::string ConnInfo(const std::string& database) const;
    // A fresh empty database; its name.
    std::string CreateDatabase();
    // A fresh database holding what the database `from` (of this cluster,
    // with no one connected to it) holds; its name.
    std::string CopyDatabase(const std::string& from);

    // For tests of a server that goes away: Fast ends every connection
    // with a word to it, Immediate as a crash would.
    void Stop(StopMode mode = StopMode::Fast);
    void Start();
    bool Running() const { return m_running; }

    const std::string& Folder() const { return m_folder; }
    int Port() const { return m_port; }
    // What initdb and the first start took, in seconds.
    double StartSeconds() const { return m_startSeconds; }

private:
    void Run(const std::vector<std::string>& command, const std::string& what) const;
    std::vector<std::string> AsServerUser(std::vector<std::string> command) const;
    void StartWatcher();
    void MakeData();
    void Remove() noexcept;

    std::string m_binaries;
    std::string m_folder;
    std::string m_data;
    int m_port = 0;
    bool m_asOtherUser = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_running = false;
    int m_databases = 0;
    double m_startSeconds = 0;
    pid_t m_owner = 0;
    pid_t m_watcher = 0;
    int m_watcherPipe = -1;
};

} // namespace TestSupport
