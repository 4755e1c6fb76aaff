/*
 * Helpers for choosing a company. They read and write the quick access list in the settings and
 * find an entry in it by normalised data path. They also test whether a folder holds a company,
 * search a folder tree for company folders, and read the lastdatapath line of SAGE.INI. The
 * functions keep no state of their own.
 */
#include "dialogs/company_choice.h"

#include "shared/files.h"
#include "shared/paths.h"
#include "shared/setup_file.h"
#include "shared/text_rules.h"

#include <algorithm>
#include <filesystem>

namespace Dialogs {

std::vector<QuickAccessEntry> LoadQuickAccessList(const MKesLib::Settings& settings) {
    std::vector<QuickAccessEntry> entries;
    // A missing "SageCoyMax" counts as 0, and at most 1000 entries are read. Numbers with no path
    // are skipped, so the list can be shorter than the count.
    const int count = MKesLib::CountFromText(settings.Value("SageCoyMax").value_or("0"));
    for (int n = 1; n <= count && n <= 1000; ++n) {
        auto path = settings.Value("SageCoyPth" + std::to_string(n));
        if (!path || path->empty())
            continue;
        // A missing name becomes an empty string.
        entries.push_back({*path, settings.Value("SageCoyNam" + std::to_string(n)).value_or("")});
    }
    return entries;
}

void SaveQuickAccessList(MKesLib::Settings& settings,
                         const std::vector<QuickAccessEntry>& entries) {
    const int old = MKesLib::CountFromText(settings.Value("SageCoyMax").value_or("0"));
    // The old keys are removed first so that a shorter list leaves no stale entries above its new
    // size.
    for (int n = 1; n <= old && n <= 1000; ++n) {
        settings.Remove("SageCoyPth" + std::to_string(n));
        settings.Remove("SageCoyNam" + std::to_string(n));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        settings.SetValue("SageCoyPth" + std::to_string(i + 1), entries[i].DataPath);
        settings.SetValue("SageCoyNam" + std::to_string(i + 1), entries[i].CompanyName);
    }
    // Entries above 1000 are written, but LoadQuickAccessList reads only the first 1000.
    settings.SetValue("SageCoyMax", std::to_string(entries.size()));
}

int FindQuickAccessEntry(const std::vector<QuickAccessEntry>& entries,
                         const std::string& dataPath) {
    // A blank path matches nothing, not even an entry with a blank path.
    if (MKesLib::TrimSpaces(dataPath).empty())
        return -1;
    // Only the wanted path is trimmed; entry paths are normalised as stored.
    const std::string wanted = MKesLib::NormalisedDataPath(MKesLib::TrimSpaces(dataPath));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (MKesLib::NormalisedDataPath(entries[i].DataPath) == wanted)
            return static_cast<int>(i);
    return -1;
}

bool HoldsCompany(const std::string& dataPath) {
    return !dataPath.empty() &&
           MKesLib::FileExists(MKesLib::JoinPath(dataPath, MKesLib::kSetupFileName)) &&
           MKesLib::FileExists(MKesLib::JoinPath(dataPath, "stock.db"));
}

std::vector<std::string> FindCompanies(const std::string& root, int maxDepth) {
    std::vector<std::string> found;
    std::error_code ec;
    namespace fs = std::filesystem;
    // The error_code overloads end the walk on a failure instead of throwing, and what was found
    // so far is still returned. Folders that cannot be opened for lack of permission are skipped.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // depth() is 0 for the root's direct children, so the default of 5 examines depths 0 to 4.
        // The root itself is never tested.
        if (it.depth() >= maxDepth) {
            it.disable_recursion_pending();
            continue;
        }
        // A company folder is not entered, so a company inside another company is not listed. An
        // error from is_directory also ends the walk.
        if (it->is_directory(ec) && HoldsCompany(it->path().string())) {
            found.push_back(it->path().string());
            it.disable_recursion_pending();
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

LastDataPath ReadLastDataPath(const std::string& sageIniPath) {
    LastDataPath last;
    const MKesLib::Result<std::string> read = MKesLib::ReadTextFile(sageIniPath);
    if (!read.Ok()) {
        last.Result = LastDataPath::Outcome::NoFile;
        return last;
    }
    const std::string& content = read.Value();
    last.Result = LastDataPath::Outcome::NoLine;
    std::size_t start = 0;
    // Using <= lets a file that ends without a newline still have its last line read.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        std::string line =
            content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Drops the '\r' of Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string key = "lastdatapath=";
        // The key is matched case-insensitively and only at the very start of the line, with no
        // spaces before it or before '=': "LastDataPath=C:\Data" matches.
        std::string lower = line.substr(0, key.size());
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == key) {
            std::string path = MKesLib::TrimSpaces(line.substr(key.size()));
            // An empty value ends the search as NoLine; later lines are not looked at.
            if (path.empty())
                break;
            last.DataPath = path;
            std::error_code ec;
            // The first matching line decides. A failure while checking the folder counts as
            // FolderMissing.
            last.Result = std::filesystem::is_directory(path, ec)
                              ? LastDataPath::Outcome::Found
                              : LastDataPath::Outcome::FolderMissing;
            return last;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return last;
}

} // namespace Dialogs
