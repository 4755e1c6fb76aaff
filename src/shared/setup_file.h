#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace MKesLib {

inline constexpr const char* kSetupFileName = "setup.dta";

// setup.dta: "KEY=value" lines (LF or CR LF). Keys are upper-cased and
// trimmed; lines without "=" are ignored; a later key wins.
std::map<std::string, std::string> ParseSetupText(std::string_view text);
std::string SetupText(const std::string& companyName, const std::string& version);

// The setup file of a data folder; nothing when the folder holds no company.
std::optional<std::map<std::string, std::string>> ReadSetupFile(const std::string& dataPath);

// The company name of a data folder; empty when it holds no company.
std::string GetCompanyName(const std::string& dataPath);
std::string GetCompanyVersion(const std::string& dataPath);

} // namespace MKesLib
