#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

#include <array>
#include <string>

namespace MKesLib {

// Entries 1 to 9 of AllowUpdate, as kept for one company; entry 0 is unused.
using AllowUpdateEntries = std::array<std::string, 10>;

// The settings key under which the options of the company at dataPath are
// kept. Built from the normalised data path, escaped so that no two paths
// give the same key and the key holds no group separator of its own.
std::string CompanyOptionsKey(const std::string& dataPath);

// Loads the options of the company at state.DataPath into AllowUpdate 1 to 9
// ("Y" allowed, "N" not). False when none are set up for that company (or no
// company is chosen); AllowUpdate then allows nothing, so the permissions of
// the company opened before never carry over to this one.
bool LoadCompanyOptions(AppState& state, const Settings& settings);

// The options stored for the company at dataPath, or nothing.
bool ReadCompanyOptions(const Settings& settings, const std::string& dataPath,
                        AllowUpdateEntries& entries);

// Stores entries 1 to 9 as the options of the company at dataPath, in one
// value so that a half-written set cannot exist. False when no company is
// named.
bool SaveCompanyOptions(Settings& settings, const std::string& dataPath,
                        const AllowUpdateEntries& entries);

} // namespace MKesLib
