/*
 * Keeps each company's edit permissions in the program's settings as one string of Y and N
 * letters, under a key built from the company's data path. Loading reads those letters, adds the
 * Quantity box when the company itself grants it, and puts the result in AppState; saving writes
 * the letters back. A blank data path means no company, so nothing is read or saved for it.
 */
#include "shared/company_options.h"

#include "shared/hex_digits.h"
#include "shared/paths.h"
#include "shared/text_rules.h"

namespace MKesLib {
namespace {

constexpr const char* kGroup = "CompanyOptions/";
constexpr const char* kValueName = "/AllowUpdate";
constexpr char kAllowed = 'Y';
constexpr char kNotAllowed = 'N';

// Letters, digits, "." and "-" stay as they are; every other byte, "_"
// included, becomes "_" and two hex digits. Different paths therefore never
// meet in one key, and "/" never splits it into groups.
std::string EscapeForKey(const std::string& text) {
    std::string escaped;
    // Each byte is taken as unsigned, so bytes above 127, such as those of non-ASCII letters, are
    // escaped rather than kept.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (plain) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('_');
            AppendHex(escaped, c, 2, true);
        }
    }
    return escaped;
}

bool NoCompany(const std::string& dataPath) {
    return TrimSpaces(dataPath).empty();
}

} // namespace

std::string PermissionLetters(const UpdatePermissions& permissions) {
    std::string letters;
    for (const DetailBox box : kEditableBoxes)
        letters.push_back(permissions.Allows(box) ? kAllowed : kNotAllowed);
    return letters;
}

UpdatePermissions PermissionsOfLetters(const std::string& letters) {
    UpdatePermissions permissions;
    // The loop stops at the shorter of the box list and the text: extra letters are ignored, and a
    // box with no letter keeps the default of a fresh UpdatePermissions.
    for (std::size_t i = 0; i < kEditableBoxes.size() && i < letters.size(); ++i)
        permissions.Allow(kEditableBoxes[i], letters[i] == kAllowed);
    return permissions;
}

std::string CompanyOptionsKey(const std::string& dataPath) {
    // The path is trimmed before it is normalised, so "C:\Data " and "C:\Data" give the same key.
    return kGroup + EscapeForKey(NormalisedDataPath(TrimSpaces(dataPath))) + kValueName;
}

bool ReadCompanyOptions(const Settings& settings, const std::string& dataPath,
                        UpdatePermissions& permissions) {
    // The result is reset first, so a false return never leaves permissions the caller held
    // before.
    permissions = UpdatePermissions();
    if (NoCompany(dataPath))
        return false;
    const auto stored = settings.Value(CompanyOptionsKey(dataPath));
    if (!stored)
        return false;
    permissions = PermissionsOfLetters(*stored);
    return true;
}

bool LoadCompanyOptions(AppState& state, const Settings& settings,
                        const CompanyGrantsReader& grants) {
    UpdatePermissions permissions;
    const bool found = ReadCompanyOptions(settings, state.DataPath, permissions);
    // The grant is applied whether or not options were found, but only for a chosen company, and
    // it can only add the Quantity box, never take one away.
    if (grants && !NoCompany(state.DataPath) && grants(state.DataPath).Quantity)
        permissions.Allow(DetailBox::Quantity);
    state.AllowUpdate = permissions;
    return found;
}

bool SaveCompanyOptions(Settings& settings, const std::string& dataPath,
                        const UpdatePermissions& permissions) {
    if (NoCompany(dataPath))
        return false;
    settings.SetValue(CompanyOptionsKey(dataPath), PermissionLetters(permissions));
    return true;
}

} // namespace MKesLib
