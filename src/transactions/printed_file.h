#pragma once

#include "shared/file_handle.h"

#include <string>
#include <sys/types.h>

namespace Transactions {

// A file that a print writes under a temporary name beside the one the user
// chose, and that takes the chosen name only once it is known to be whole:
// a full disk or a failed print never leaves half a document under that
// name, nor replaces a file the user had with one. The temporary file goes
// with the object unless it was placed.
class PrintedFile {
public:
    explicit PrintedFile(std::string chosen);
    ~PrintedFile();
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    // Makes the temporary file (new, of this process alone). Why it could
    // not be made, or nothing.
    std::string Create();
    const std::string& TemporaryPath() const { return m_temporary; }

    // Checks that the printer wrote the whole file (one that begins as a
    // PDF, or `pdf` when it should be one, must end as one), flushes it to
    // the disk and renames it onto the chosen name. Why it was not placed
    // (or placed but not flushed), or nothing; the chosen name is untouched
    // unless it was placed.
    std::string Place(bool pdf);

    // Whether the file took the chosen name (a failure to flush the folder
    // after comes too late to keep it from there).
    bool Placed() const { return m_placed; }

    // What a print that failed before its file was placed left under the
    // chosen name, for its message.
    std::string LeftAsItWas() const;

private:
    std::string Whole(bool pdf) const;
    void Discard();

    std::string m_chosen;
    std::string m_temporary;
    MKesLib::FileHandle m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_hadOne = false;
    bool m_placed = false;
};

} // namespace Transactions
