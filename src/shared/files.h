#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace MKesLib {

bool FileExists(const std::string& path);

inline constexpr std::uintmax_t kNoSizeLimit = std::numeric_limits<std::uintmax_t>::max();

// The whole file exactly as stored. False (and a reason) when it cannot be
// read, when it is no regular file (a FIFO would wait for a writer for ever,
// a device would never end), or when it holds more than `mostBytes`.
bool ReadTextFile(const std::string& path, std::string& content, std::string* error = nullptr,
                  std::uintmax_t mostBytes = kNoSizeLimit);

// Opens a file for reading only when it is a regular file: never waits on a
// FIFO, never reads a device or a folder. The descriptor (close-on-exec), or
// -1 and why.
int OpenRegularFile(const std::string& path, std::string* error);

// Sixteen hex digits from the system's random source, for names no one can
// guess beforehand.
std::string RandomSuffix();

// Creates a new file in `folder` under a random name beginning with `prefix`
// (O_CREAT | O_EXCL | O_NOFOLLOW, so nothing another user placed there is
// followed or reused). The descriptor and the file's path, or -1 and why.
int CreateUniqueFile(const std::string& folder, const std::string& prefix, unsigned mode,
                     std::string& path, std::string* error);

// Replaces the file with exactly `content`, adding nothing. The text goes to a
// new file beside it first and is renamed over the old one, and the folder is
// flushed after, so a crash leaves either the old file or the new one, never
// half of either.
bool WriteTextFile(const std::string& path, const std::string& content,
                   std::string* error = nullptr);

bool DeleteFile(const std::string& path);

// Flushes a folder's names to the disk, so that a file made or renamed in it
// survives a crash. A file system that cannot flush folders counts as done.
bool FlushFolder(const std::string& folder, std::string* error = nullptr);

// The folder a path lies in; "." for a bare name.
std::string FolderOf(const std::string& path);

// Creates the folder and its parents when missing.
bool EnsureFolder(const std::string& path, std::string* error = nullptr);

} // namespace MKesLib
