/*
 * Checks that a company copy exports exactly as its original does, one export at a time. The
 * original's export is streamed into a ScratchFile, a private file (mode 0600) that is unlinked
 * when the object goes. That file is then reopened for reading. The copy's export is streamed into
 * a StreamComparison, which reads the file back in 64 KiB pieces, compares it byte by byte and
 * counts line ends to name the line of the first difference. ExportsAgree runs products first,
 * then transactions.
 */
#include "exchange/export_compare.h"

#include "exchange/company_export.h"
#include "shared/file_handle.h"
#include "shared/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace Exchange {
namespace {

// A file of ours, closed and removed with the object.
class ScratchFile {
public:
    // On failure the status is kept for Opened() and m_fd stays invalid, so callers check Opened()
    // before any Write.
    explicit ScratchFile(const std::string& folder) {
        MKesLib::Result<MKesLib::NewFile> created =
            MKesLib::CreateUniqueFile(folder, ".export-", 0600);
        if (!created.Ok()) {
            m_opened = created.GetStatus();
            return;
        }
        m_path = created.Value().Path;
        m_fd = std::move(created.Value().Handle);
    }
    // Only a file that was made has a valid handle, so m_path is never unlinked when creation
    // failed.
    ~ScratchFile() {
        if (m_fd.Valid()) {
            m_fd.Reset();
            ::unlink(m_path.c_str());
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Why the file could not be made, if it could not.
    const MKesLib::Status& Opened() const { return m_opened; }

    // A write may take fewer bytes than offered, so the loop writes the rest. EINTR is retried,
    // and any other error or a zero-byte write gives false.
    bool Write(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = ::write(m_fd.Get(), text.data(), text.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    // Reads it from its start; the file was made for writing only.
    bool Rewind() {
        // O_NOFOLLOW makes the open fail if the path has become a symbolic link. After this, Read
        // uses the new read-only handle.
        MKesLib::FileHandle reading(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!reading.Valid())
            return false;
        m_fd = std::move(reading);
        return true;
    }

    // Up to `size` bytes from where the last read ended; -1 on failure.
    ssize_t Read(char* buffer, std::size_t size) {
        // Only EINTR is retried; end of file (0) and other errors return as they are.
        for (;;) {
            const ssize_t got = ::read(m_fd.Get(), buffer, size);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

private:
    MKesLib::FileHandle m_fd;
    std::string m_path;
    MKesLib::Status m_opened;
};

// Compares a stream of text with the file's, as it comes.
class StreamComparison {
public:
    explicit StreamComparison(ScratchFile& file) : m_file(file) {}

    // False at the first difference (or a file that cannot be read).
    bool Take(std::string_view text) {
        // Compares the text with the file in runs no longer than the text left or the unread
        // bytes. Line ends are counted only in the part that matched. For example, with file
        // a\nb\nc and text a\nb\nX the mismatch is at offset 4 after two line ends, so Line()
        // gives 3.
        while (!text.empty()) {
            if (m_at == m_buffered) {
                const ssize_t got = m_file.Read(m_buffer, sizeof m_buffer);
                // A file that ends before the text counts as a difference. A read error counts as
                // unreadable.
                if (got <= 0)
                    return Differ(got < 0);
                m_buffered = static_cast<std::size_t>(got);
                m_at = 0;
            }
            const std::size_t length = std::min(text.size(), m_buffered - m_at);
            const char* mine = m_buffer + m_at;
            const char* there = std::mismatch(mine, mine + length, text.data()).first;
            m_lines += static_cast<std::size_t>(std::count(mine, there, '\n'));
            if (there != mine + length)
                return Differ(false);
            m_at += length;
            text.remove_prefix(length);
        }
        return true;
    }

    // True when the file ends where the text ended.
    bool Finish() {
        // A difference already found stays one, so Finish agrees with what Take reported.
        if (m_differs)
            return false;
        // Bytes still unread in the buffer mean the file is longer than the text.
        if (m_at < m_buffered)
            return Differ(false);
        // Only end of file (0) passes here; any byte read means the file has more than the text.
        char rest = 0;
        const ssize_t got = m_file.Read(&rest, 1);
        return got == 0 || Differ(got < 0);
    }

    bool Differs() const { return m_differs; }
    bool Unreadable() const { return m_unreadable; }
    // Line numbers start at 1: the first difference is on the line after the last complete
    // matching line.
    std::size_t Line() const { return m_lines + 1; }

private:
    // Always returns false, so callers can return its result directly.
    bool Differ(bool unreadable) {
        m_differs = true;
        m_unreadable = unreadable;
        return false;
    }

    ScratchFile& m_file;
    // 64 KiB held inside the object, and so on the stack of OneExportAgrees.
    char m_buffer[1 << 16];
    std::size_t m_buffered = 0;
    std::size_t m_at = 0;
    std::size_t m_lines = 0;
    bool m_differs = false;
    bool m_unreadable = false;
};

MKesLib::Status OneExportAgrees(bool products, const std::string& original, const std::string& copy,
                                const std::string& scratchFolder) {
    const char* what = products ? "products" : "transactions";
    std::string error;
    MKesLib::FailureKind exportKind = MKesLib::FailureKind::Other;
    // Keeps the failing export's reason and kind for the messages below. Damage is compared as
    // stored, per the call's own note.
    const auto exportOf = [&](const std::string& dataPath, const ExportSink& sink) {
        // Damage is compared as it is stored: a copy that turned it into the
        // figure it reads as must not pass.
        const MKesLib::Status exported =
            products ? ExportProducts(dataPath, sink, {}, ExportDamage::AsStored)
                     : ExportTransactions(dataPath, std::nullopt, sink, {}, ExportDamage::AsStored);
        if (!exported.Ok()) {
            error = exported.Reason();
            exportKind = exported.Kind();
        }
        return exported.Ok();
    };
    ScratchFile file(scratchFolder);
    if (!file.Opened().Ok())
        return file.Opened();
    bool written = true;
    // written keeps the sink's last result. If the export failed while the last write still
    // succeeded, the fault is the export's own; otherwise errno describes the failed write.
    if (!exportOf(original, [&](std::string_view text) { return written = file.Write(text); })) {
        if (written)
            return MKesLib::Status::Failure(exportKind, "Cannot export the " + std::string(what) +
                                                            " of " + original + ": " + error);
        return MKesLib::Status::WriteFailed("Cannot keep the export of " + original +
                                            " to compare it: " + std::strerror(errno));
    }
    // Must come after the whole original export has been written, because the comparison reads the
    // file from its start.
    if (!file.Rewind())
        return MKesLib::Status::Unreadable(
            std::string("Cannot read back the export to compare it: ") + std::strerror(errno));
    StreamComparison comparison(file);
    const bool exported =
        exportOf(copy, [&](std::string_view text) { return comparison.Take(text); });
    // A failed export with no difference found is an export failure. When the sink's false (a
    // difference) ended the export, the code falls through and reports the difference.
    if (!exported && !comparison.Differs())
        return MKesLib::Status::Failure(exportKind, "Cannot export the " + std::string(what) +
                                                        " of the copy: " + error);
    if (comparison.Finish())
        return {};
    // errno here is expected to still be the one left by the failing read.
    if (comparison.Unreadable())
        return MKesLib::Status::Unreadable(
            std::string("Cannot read back the export to compare it: ") + std::strerror(errno));
    return MKesLib::Status::Damaged(
        "The copy does not export as the original does: its " + std::string(what) +
        " differ from line " + std::to_string(comparison.Line()) +
        " on (when the company was in use, it may have changed while it was copied)");
}

} // namespace

// Transactions are compared only once products agree; the first status that is not OK is returned.
MKesLib::Status ExportsAgree(const std::string& original, const std::string& copy,
                             const std::string& scratchFolder) {
    if (MKesLib::Status products = OneExportAgrees(true, original, copy, scratchFolder);
        !products.Ok())
        return products;
    return OneExportAgrees(false, original, copy, scratchFolder);
}

} // namespace Exchange
