#pragma once

#include "shared/settings.h"

#include <string>
#include <vector>

namespace Dialogs {

struct QuickAccessEntry {
    std::string DataPath;
    std::string CompanyName;
};

// The quick access company list, kept in the program settings: "SageCoyMax"
// holds its size, "SageCoyPth<n>" and "SageCoyNam<n>" entry n (from 1).
std::vector<QuickAccessEntry> LoadQuickAccessList(const MKesLib::Settings& settings);
void SaveQuickAccessList(MKesLib::Settings& settings, const std::vector<QuickAccessEntry>& entries);
// The entry for this data path, compared in the normalised form; -1 when none.
int FindQuickAccessEntry(const std::vector<QuickAccessEntry>& entries, const std::string& dataPath);

// True when the folder holds a company: its setup file and its store.
bool HoldsCompany(const std::string& dataPath);

// Every company folder below the accounting package's root, in path order.
std::vector<std::string> FindCompanies(const std::string& root, int maxDepth = 5);

// The "lastdatapath=" line of SAGE.INI, or why there is none to use.
struct LastDataPath {
    enum class Outcome { Found, NoFile, NoLine, FolderMissing };
    Outcome Result = Outcome::NoFile;
    std::string DataPath;
};
LastDataPath ReadLastDataPath(const std::string& sageIniPath);

} // namespace Dialogs
