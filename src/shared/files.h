#pragma once

#include <string>

namespace MKesLib {

bool FileExists(const std::string& path);

// The whole file exactly as stored. False (and a reason) when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& content, std::string* error = nullptr);

// Replaces the file with exactly `content`, adding nothing. The text goes to a
// file beside it first and is renamed over the old one, so a crash leaves
// either the old file or the new one, never half of either.
bool WriteTextFile(const std::string& path, const std::string& content,
                   std::string* error = nullptr);

bool DeleteFile(const std::string& path);

// Creates the folder and its parents when missing.
bool EnsureFolder(const std::string& path, std::string* error = nullptr);

} // namespace MKesLib
