#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

#include <array>
#include <functional>
#include <string>

namespace MKesLib {

// Entries 1 to 9 of AllowUpdate, as kept for one company; entry 0 is unused.
using AllowUpdateEntries = std::array<std::string, 10>;

// The settings key under which the options of the company at dataPath are
// kept. Built from the normalised data path, escaped so that no two paths
// give the same key and the key holds no group separator of its own.
std::string CompanyOptionsKey(const std::string& dataPath);

// What a company allows beyond the program's options, kept in the company
// itself (see Sage::ReadCompanyGrants; this library cannot read a store).
struct CompanyGrants {
    bool Quantity = false; // AllowUpdate entry 5
};
using CompanyGrantsReader = std::function<CompanyGrants(const std::string& dataPath)>;

// Loads the options of the company at state.DataPath into AllowUpdate 1 to 9
// ("Y" allowed, "N" not), with what the company itself grants (`grants`, when
// given) on top. False when no options are set up for that company (or no
// company is chosen), whatever it grants; AllowUpdate then allows only what
// the company grants, so the permissions of the company opened before never
// carry over to this one.
bool LoadCompanyOptions(AppState& state, const Settings& settings,
                        const CompanyGrantsReader& grants = {});

// The options stored for the company at dataPath, or nothing.
bool ReadCompanyOptions(const Settings& settings, const std::string& dataPath,
                        AllowUpdateEntries& entries);

// Stores entries 1 to 9 as the options of the company at dataPath, in one
// value so that a half-written set cannot exist. False when no company is
// named.
bool SaveCompanyOptions(Settings& settings, const std::string& dataPath,
                        const AllowUpdateEntries& entries);

} // namespace MKesLib
