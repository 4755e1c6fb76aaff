#pragma once

#include "shared/file_handle.h"
#include "shared/status.h"

#include <cstdint>
#include <limits>
#include <string>

namespace MKesLib {

bool FileExists(const std::string& path);

inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();

// The whole file exactly as stored. A failure when it cannot be read, when
// it is no regular file (a FIFO would wait for a writer for ever, a device
// would never end), or when it holds more than `mostBytes`.
Result<std::string> ReadTextFile(const std::string& path, std::uintmax_t mostBytes = kNoSizeLimit);

// Opens a file for reading only when it is a regular file: never waits on a
// FIFO, never reads a device or a folder. The descriptor (close-on-exec), or
// why not.
Result<FileHandle> OpenRegularFile(const std::string& path);

// Sixteen hex digits from the system's random source, for names no one can
// guess beforehand.
std::string RandomSuffix();

// A file just made, open for writing, and where it lies.
struct NewFile {
    FileHandle Handle;
    std::string Path;
};

// Creates a new file in `folder` under a random name beginning with `prefix`
// (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing another user placed there is
// followed or reused). The descriptor and the file's path, or why not.
Result<NewFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                 unsigned mode);

// Replaces the file with exactly `content`, adding nothing. The text goes to a
// new file beside it first and is renamed over the old one, and the folder is
// flushed after, so a crash leaves either the old file or the new one, never
// half of either.
Status WriteTextFile(const std::string& path, const std::string& content);

bool DeleteFile(const std::string& path);

// Flushes a folder's names to the disk, so that a file made or renamed in it
// survives a crash. A file system that cannot flush folders counts as done.
Status FlushFolder(const std::string& folder);

// The folder a path lies in; "." for a bare name.
std::string FolderOf(const std::string& path);

// Creates the folder and its parents when missing.
Status EnsureFolder(const std::string& path);

} // namespace MKesLib
