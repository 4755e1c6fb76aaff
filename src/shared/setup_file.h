#pragma once

#include "shared/status.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace MKesLib {

inline constexpr const char* kSetupFileName = "setup.dta";
// setup.dta holds a few short lines; anything larger is not one.
inline constexpr std::uintmax_t kMostSetupFileBytes = std::uintmax_t{1024} * 1024;

// setup.dta: "KEY=value" lines (LF or CR LF). Keys are upper-cased and
// trimmed; lines without "=" are ignored; a later key wins.
std::map<std::string, std::string> ParseSetupText(std::string_view text);
std::string SetupText(const std::string& companyName, const std::string& version);

// The text of a data folder's setup file, read only when it is a regular file
// of at most kMostSetupFileBytes; why not otherwise.
Result<std::string> ReadSetupText(const std::string& dataPath);

// The setup file of a data folder; nothing when the folder holds no company.
std::optional<std::map<std::string, std::string>> ReadSetupFile(const std::string& dataPath);

// The company name of a data folder; empty when it holds no company.
std::string GetCompanyName(const std::string& dataPath);
std::string GetCompanyVersion(const std::string& dataPath);

} // namespace MKesLib
