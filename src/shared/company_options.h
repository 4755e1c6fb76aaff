#pragma once

#include "shared/app_state.h"
#include "shared/settings.h"

#include <functional>
#include <string>

namespace MKesLib {

// The settings key under which the options of the company at dataPath are
// kept. Built from the normalised data path, escaped so that no two paths
// give the same key and the key holds no group separator of its own.
std::string CompanyOptionsKey(const std::string& dataPath);

// What a company allows beyond the program's options, kept in the company
// itself (see Sage::ReadCompanyGrants; this library cannot read a store).
struct CompanyGrants {
    bool Quantity = false; // the Quantity box
};
using CompanyGrantsReader = std::function<CompanyGrants(const std::string& dataPath)>;

// Loads the options of the company at state.DataPath into AllowUpdate, with
// what the company itself grants (`grants`, when given) on top. False when no options are set up
// for that company (or no company is chosen), whatever it grants; AllowUpdate then allows only what
// the company grants, so the permissions of the company opened before never
// carry over to this one.
bool LoadCompanyOptions(AppState& state, const Settings& settings,
                        const CompanyGrantsReader& grants = {});

// The permissions in their stored form: a "Y" or "N" per box from Date to
// Last CP, in the panel's order, and back. Only "Y" allows: a short or
// damaged text allows no more than it plainly says.
std::string PermissionLetters(const UpdatePermissions& permissions);
UpdatePermissions PermissionsOfLetters(const std::string& letters);

// The options stored for the company at dataPath, or nothing.
bool ReadCompanyOptions(const Settings& settings, const std::string& dataPath,
                        UpdatePermissions& permissions);

// Stores the permissions as the options of the company at dataPath, in one
// value so that a half-written set cannot exist: a "Y" or "N" per box from
// Date to Last CP, in the panel's order. False when no company is named.
bool SaveCompanyOptions(Settings& settings, const std::string& dataPath,
                        const UpdatePermissions& permissions);

} // namespace MKesLib
