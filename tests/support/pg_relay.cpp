/*
 * Relays each connection made to its own Unix socket to the database server's socket, on a
 * background thread that runs a single poll loop. Every read from either side becomes a queued
 * chunk with a due time, and it is written to the other side once that time has passed. A turn is
 * counted when the server sends data after the program has spoken. The destructor stops the loop
 * with one byte on the wake pipe.
 */
#include "support/pg_relay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {
namespace {

using Clock = std::chrono::steady_clock;

// libpq looks for this socket name in the host folder, so the relay's folder with the same port
// stands in for the server's.
std::string SocketName(const std::string& folder, int port) {
    return folder + "/.s.PGSQL." + std::to_string(port);
}

sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path of exactly sizeof sun_path
    // characters is refused.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("the socket path " + path + " is too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

void NonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Sent counts the bytes already written, so a partial write resumes at that offset on a later
// Flush.
struct Chunk {
    Clock::time_point Due;
    std::string Bytes;
    std::size_t Sent = 0;
};

// One direction's end: the socket, and what waits to be written to it.
struct End {
    int Fd = -1;
    std::deque<Chunk> Waiting;
    bool Ended = false; // the other side will send nothing more
};

struct Conversation {
    End Program;
    End Server;
    bool ProgramSpoke = false; // since the server last answered
    bool Over = false;
};

// Reads what `from` has and queues it for `to`; false at its end.
bool Pass(int from, End& to, std::chrono::microseconds delay) {
    char buffer[65536];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    to.Waiting.push_back(
        {Clock::now() + delay, std::string(buffer, static_cast<std::size_t>(got))});
    return true;
}

// Writes what is due; false when the socket is gone.
bool Flush(End& end) {
    // Stops at the first partial write and leaves the rest for a later turn. Chunks not yet due
    // stay queued, and any write error other than EAGAIN or EINTR reports the socket gone.
    const auto now = Clock::now();
    while (!end.Waiting.empty() && end.Waiting.front().Due <= now) {
        Chunk& chunk = end.Waiting.front();
        const ssize_t put =
            ::write(end.Fd, chunk.Bytes.data() + chunk.Sent, chunk.Bytes.size() - chunk.Sent);
        if (put < 0)
            return errno == EAGAIN || errno == EINTR;
        chunk.Sent += static_cast<std::size_t>(put);
        if (chunk.Sent < chunk.Bytes.size())
            return true;
        end.Waiting.pop_front();
    }
    return true;
}

bool Due(const End& end, Clock::time_point now) {
    return !end.Waiting.empty() && end.Waiting.front().Due <= now;
}

} // namespace

// m_folder is taken from m_dir, which works because m_dir is declared before it.
PgRelay::PgRelay(const std::string& serverFolder, int port, std::chrono::microseconds delay)
    : m_folder(m_dir.Path()), m_serverSocket(SocketName(serverFolder, port)), m_port(port),
      m_delay(delay.count()) {
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(SocketName(m_folder, port));
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // errno is read before close, which could change it.
        const std::string reason = std::strerror(errno);
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("the relay cannot listen in " + m_folder + ": " + reason);
    }
    // The server runs as another user when the tests run as root; the
    // programs reach the relay's socket as themselves.
    ::chmod(m_folder.c_str(), 0755);
    m_thread = std::thread([this] { Run(); });
}

// The byte makes poll return with the wake entry set. The join comes before the closes so the
// thread never uses a closed descriptor.
PgRelay::~PgRelay() {
    const char stop = 1;
    if (::write(m_wake[1], &stop, 1) < 0) {
        // The thread then ends when the pipe closes below.
    }
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    ::close(m_listener);
}

std::string PgRelay::ConnInfo(const std::string& database) const {
    return "host=" + m_folder + " port=" + std::to_string(m_port) +
           " user=postgres dbname=" + database;
}

void PgRelay::Run() {
    std::list<Conversation> conversations;
    const auto close = [](Conversation& conversation) {
        ::close(conversation.Program.Fd);
        ::close(conversation.Server.Fd);
        conversation.Over = true;
    };
    for (;;) {
        // Index 0 is always the wake pipe and 1 the listener, then two entries per conversation in
        // list order. The reading loop below relies on that order, so new conversations are added
        // only after it.
        std::vector<pollfd> watched = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (Conversation& c : conversations) {
            for (End* end : {&c.Program, &c.Server}) {
                // An Ended side is no longer read. Otherwise the earliest future due time sets the
                // timeout: a chunk due in 2.3 ms gives ceil 3 ms, so poll never wakes before it.
                short events = end->Ended ? 0 : POLLIN;
                if (Due(*end, now))
                    events |= POLLOUT;
                else if (!end->Waiting.empty())
                    next = std::min(next, end->Waiting.front().Due);
                watched.push_back({end->Fd, events, 0});
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max())
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR)
            break;
        // Any event on the wake pipe stops the loop, whether it is the byte or POLLHUP.
        if (watched[0].revents != 0)
            break;
        std::size_t at = 2;
        for (Conversation& c : conversations) {
            const pollfd& program = watched[at++];
            const pollfd& server = watched[at++];
            bool alive = true;
            // POLLHUP and POLLERR are passed on too, so read reports the end or error and the
            // conversation closes.
            if (program.revents & (POLLIN | POLLHUP | POLLERR)) {
                if (Pass(program.fd, c.Server, std::chrono::microseconds(m_delay.load())))
                    c.ProgramSpoke = true;
                else
                    alive = false;
            }
            if (alive && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                // Example: a query arrives in two reads and the answer in three; only the first
                // answering read counts, giving one turn.
                const std::size_t before = c.Program.Waiting.size();
                if (!Pass(server.fd, c.Program, std::chrono::microseconds(m_delay.load()))) {
                    // What the server said last (why it ends) still goes on.
                    c.Server.Ended = true;
                    c.Program.Ended = true;
                } else if (c.Program.Waiting.size() > before && c.ProgramSpoke) {
                    ++m_roundTrips;
                    c.ProgramSpoke = false;
                }
            }
            // Both sides are flushed on every turn, even without POLLOUT.
            alive = alive && Flush(c.Program) && Flush(c.Server);
            if (!alive || (c.Server.Ended && c.Program.Waiting.empty()))
                close(c);
        }
        // Conversations are removed only after the index walk, which keeps watched aligned with
        // the list.
        conversations.remove_if([](const Conversation& c) { return c.Over; });
        if (watched[1].revents & POLLIN) {
            const int program = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (program < 0)
                continue;
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = Address(m_serverSocket);
            // The connect is still blocking here. When the server is down, the program's
            // connection is closed at once.
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address),
                                        sizeof address) != 0) {
                ::close(program);
                if (server >= 0)
                    ::close(server);
                continue;
            }
            NonBlocking(program);
            NonBlocking(server);
            Conversation& c = conversations.emplace_back();
            c.Program.Fd = program;
            c.Server.Fd = server;
        }
    }
    // After a stop, every remaining connection is closed on both sides.
    for (Conversation& c : conversations)
        close(c);
}

} // namespace TestSupport
