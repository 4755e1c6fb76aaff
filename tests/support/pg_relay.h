#pragma once

#include "support/test_environment.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace TestSupport {

// Stands between the programs and a database server's Unix socket as a
// network would: each piece of data is held `delay` before it goes on, and
// every turn of a conversation (the server answering after the program
// spoke) is counted. A round trip is such a turn, so the count says how many
// times a program waited for the server, whatever the statements were.
class PgRelay {
public:
    // Listens in a fresh folder on the socket a server of port `port` would
    // have, and passes each connection on to the server's socket in
    // `serverFolder`. Throws std::runtime_error when it cannot listen.
    PgRelay(const std::string& serverFolder, int port,
            std::chrono::microseconds delay = std::chrono::microseconds(0));
    ~PgRelay();
    PgRelay(const PgRelay&) = delete;
    PgRelay& operator=(const PgRelay&) = delete;

    // A libpq connection string for a database through the relay.
    std::string ConnInfo(const std::string& database) const;
    const std::string& Folder() const { return m_folder; }

    // The turns since the relay began or since the last ResetCount, over
    // every connection.
    long long RoundTrips() const { return m_roundTrips.load(); }
    void ResetCount() { m_roundTrips = 0; }
    // From the next piece of data on.
    void SetDelay(std::chrono::microseconds delay) { m_delay = delay.count(); }

private:
    void Run();

    TempDir m_dir;
    std::string m_folder;
    std::string m_serverSocket;
    int m_port;
    std::atomic<long long> m_delay; // microseconds
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<long long> m_roundTrips{0};
    std::thread m_thread;
};

} // namespace TestSupport
