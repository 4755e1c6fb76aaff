#pragma once

#include "sage/sqlite_connection.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Real damage to a company store, as a failing disk or a torn copy leaves
// it: junk written over pages of stock.db. The store must be closed (no
// login, no write-ahead log left), so that the file holds every page.
class StoreDamage {
public:
    explicit StoreDamage(std::string storePath) : m_path(std::move(storePath)) {
        Sage::Sql::Database database =
            Sage::Sql::OpenEmbedded(m_path, Sage::Sql::OpenMode::ReadWrite);
        m_pageSize = database.QueryInteger("PRAGMA page_size");
        m_pageCount = database.QueryInteger("PRAGMA page_count");
    }

    long long PageSize() const { return m_pageSize; }
    long long PageCount() const { return m_pageCount; }

    // The pages of a table or index of the given kind ("leaf", "internal",
    // "overflow"), in the order of the tree, so the middle one holds rows
    // from the middle of the table.
    std::vector<long long> Pages(const std::string& name, const std::string& kind) const {
        Sage::Sql::Database database =
            Sage::Sql::OpenEmbedded(m_path, Sage::Sql::OpenMode::ReadWrite);
        Sage::Sql::Statement query(
            database, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY path");
        query.Bind(1, name).Bind(2, kind);
        std::vector<long long> pages;
        while (query.Step())
            pages.push_back(query.Integer(0));
        return pages;
    }

    // Writes `length` bytes of junk at `offset` within page `page` (counted
    // from 1); the whole page by default. The junk follows from `seed`.
    bool Overwrite(long long page, std::uint64_t seed, long long offset = 0,
                   long long length = -1) const {
        if (length < 0)
            length = m_pageSize - offset;
        std::vector<unsigned char> junk(static_cast<std::size_t>(length));
        std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
        for (unsigned char& byte : junk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<unsigned char>(state >> 24);
        }
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t written =
            ::pwrite(fd, junk.data(), junk.size(), (page - 1) * m_pageSize + offset);
        ::close(fd);
        return written == static_cast<ssize_t>(junk.size());
    }

private:
    std::string m_path;
    long long m_pageSize = 0;
    long long m_pageCount = 0;
};

// A copy of a closed company folder, to damage without making the company
// again.
inline bool CopyCompany(const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
    return !ec;
}

} // namespace TestSupport
