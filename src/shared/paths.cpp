/*
 * Works out the program's per-user folders and compares and keys company data paths. Home,
 * XdgDataHome and XdgConfigHome follow the environment first and fall back to the account's home;
 * SageRootFolder builds on them. SameDataPath and CompanyWorkFolder both rest on
 * NormalisedDataPath, so a path given relative, with "..", or with trailing slashes maps to one
 * folder.
 */
#include "shared/paths.h"

#include "shared/files.h"
#include "shared/hex_digits.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace MKesLib {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string Home() {
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    // Never the shared temporary folder: another user could make the
    // program's folders there first. The account's own home, else the root
    // folder, where a plain user's writes fail and say so.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r fills `entry` with strings stored in `buffer`; success needs a zero return, a
    // found entry and a non-empty home.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t hash = 1469598103934665603ULL;
    // FNV-1a over the bytes: each byte is xored in, then the hash is multiplied by the prime.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

std::string XdgDataHome() {
    std::string value = Environment("XDG_DATA_HOME");
    return value.empty() ? Home() + "/.local/share" : value;
}

std::string XdgConfigHome() {
    std::string value = Environment("XDG_CONFIG_HOME");
    return value.empty() ? Home() + "/.config" : value;
}

std::string SageRootFolder(const std::string& settingValue) {
    std::string value = Environment(kSageRootEnvironment);
    if (!value.empty())
        return value;
    if (!settingValue.empty())
        return settingValue;
    return XdgDataHome() + "/tallyrow/sage";
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

std::string DemoDataPath(const std::string& sageRoot) {
    return JoinPath(JoinPath(sageRoot, "Demodata"), "Accdata");
}

std::string PracticeDataPath(const std::string& sageRoot) {
    return JoinPath(JoinPath(sageRoot, "Practice"), "Accdata");
}

std::string SageIniPath(const std::string& sageRoot) {
    return JoinPath(sageRoot, "SAGE.INI");
}

std::string NormalisedDataPath(const std::string& dataPath) {
    std::filesystem::path path(dataPath);
    std::error_code ec;
    // A relative path is made absolute from the current folder; if that fails it stays as given.
    if (path.is_relative()) {
        auto absolute = std::filesystem::absolute(path, ec);
        if (!ec)
            path = absolute;
    }
    std::string text = path.lexically_normal().string();
    // lexically_normal keeps a trailing separator ("/a/b/" stays "/a/b/"); the loop removes it but
    // leaves "/" alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

namespace {

bool WindowsStyle(const std::string& path) {
    return (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) &&
            path[1] == ':') ||
           path.rfind("\\\\", 0) == 0;
}

std::string WindowsKey(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The root of a drive keeps its separator: "C:/Data/" becomes "c:\data", while "C:\" stays
    // "c:\".
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

std::string TrimmedSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

bool SameDataPath(const std::string& a, const std::string& b) {
    const std::string left = TrimmedSpaces(a);
    const std::string right = TrimmedSpaces(b);
    // Two blank paths count as the same; a blank and a non-blank never do.
    if (left.empty() || right.empty())
        return left == right;
    // When either side looks Windows-style, both are folded the same way.
    if (WindowsStyle(left) || WindowsStyle(right))
        return WindowsKey(left) == WindowsKey(right);
    return NormalisedDataPath(left) == NormalisedDataPath(right);
}

std::string CompanyWorkFolder(const std::string& dataPath) {
    const std::string normal = NormalisedDataPath(dataPath);
    // A readable part for people looking at the folder, a hash for uniqueness.
    std::string readable = std::filesystem::path(normal).parent_path().filename().string();
    std::string safe;
    for (char c : readable)
        safe.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_');
    if (safe.size() > 32)
        safe.resize(32);
    std::string hash;
    AppendHex(hash, Fnv1a(normal), 16);
    const std::string folder =
        XdgDataHome() + "/tallyrow/companies/" + (safe.empty() ? "" : safe + "-") + hash;
    if (!EnsureFolder(folder).Ok())
        return {};
    return folder + "/";
}

} // namespace MKesLib
