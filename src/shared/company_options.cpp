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

void AllowNothing(AllowUpdateEntries& entries) {
    for (std::size_t k = 1; k < entries.size(); ++k)
        entries[k] = std::string(1, kNotAllowed);
}

} // namespace

std::string CompanyOptionsKey(const std::string& dataPath) {
    return kGroup + EscapeForKey(NormalisedDataPath(TrimSpaces(dataPath))) + kValueName;
}

bool ReadCompanyOptions(const Settings& settings, const std::string& dataPath,
                        AllowUpdateEntries& entries) {
    AllowNothing(entries);
    if (NoCompany(dataPath))
        return false;
    const auto stored = settings.Value(CompanyOptionsKey(dataPath));
    if (!stored)
        return false;
    // One letter per entry, entry 1 first. A short or damaged value allows
    // no more than it plainly says.
    for (std::size_t k = 1; k < entries.size() && k <= stored->size(); ++k)
        if ((*stored)[k - 1] == kAllowed)
            entries[k] = std::string(1, kAllowed);
    return true;
}

bool LoadCompanyOptions(AppState& state, const Settings& settings,
                        const CompanyGrantsReader& grants) {
    AllowUpdateEntries entries;
    const bool found = ReadCompanyOptions(settings, state.DataPath, entries);
    if (grants && !NoCompany(state.DataPath) && grants(state.DataPath).Quantity)
        entries[5] = std::string(1, kAllowed);
    for (std::size_t k = 1; k < entries.size(); ++k)
        state.AllowUpdate[k] = entries[k];
    return found;
}

bool SaveCompanyOptions(Settings& settings, const std::string& dataPath,
                        const AllowUpdateEntries& entries) {
    if (NoCompany(dataPath))
        return false;
    std::string value;
    for (std::size_t k = 1; k < entries.size(); ++k)
        value.push_back(entries[k] == "Y" ? kAllowed : kNotAllowed);
    settings.SetValue(CompanyOptionsKey(dataPath), value);
    return true;
}

} // namespace MKesLib
