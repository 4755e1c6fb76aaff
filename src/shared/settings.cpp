/*
 * Routes each setting to one of three stores. "Password" goes only to the credential store, five
 * fixed switch names go to the machine store, and all other keys go to the user store.
 * MemorySettings and MemoryCredentialStore keep their values in maps. Every switch is read as on
 * or off by the one rule in SwitchIsOn.
 */
#include "shared/settings.h"

namespace MKesLib {

// Calls SetValue once per pair, in order, and always answers "". A later pair with the same key
// overwrites an earlier one.
std::string Settings::WriteAll(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values)
        SetValue(key, value);
    return {};
}

bool IsMachineWideKey(std::string_view key) {
    // Compared exactly, so case matters: "nointernet" is not machine-wide.
    static constexpr std::string_view kKeys[] = {"NoInternet", "NoUpCheck", "UseAppObj",
                                                 "NoMultiWin", "NoQuikList"};
    for (const std::string_view known : kKeys)
        if (key == known)
            return true;
    return false;
}

bool SwitchIsOn(std::string_view stored) {
    return stored == "1" || stored == "Y" || stored == "y" || stored == "true";
}

Settings& ProgramSettings::StoreFor(const std::string& key) const {
    return IsMachineWideKey(key) ? m_machine : m_settings;
}

bool ProgramSettings::SwitchOn(const std::string& key) const {
    // A switch never stored reads as "0", which counts as off.
    return SwitchIsOn(ReadSetting(key, "0"));
}

std::string
ProgramSettings::WriteSwitches(const std::vector<std::pair<std::string, std::string>>& values) {
    // Every pair goes to the machine store, including keys IsMachineWideKey does not list.
    return m_machine.WriteAll(values);
}

std::string ProgramSettings::ReadSetting(const std::string& key,
                                         const std::string& defaultValue) const {
    // The password never falls back to a Settings store. With no credential store, or no secret
    // under the key, the default is returned.
    if (key == kPasswordKey) {
        auto secret = m_credentials.Available() ? m_credentials.ReadSecret(key) : std::nullopt;
        return secret ? *secret : defaultValue;
    }
    auto value = StoreFor(key).Value(key);
    return value ? *value : defaultValue;
}

void ProgramSettings::WriteSetting(const std::string& key, const std::string& value) {
    if (key == kPasswordKey) {
        // Without a credential store the password is not kept anywhere, and the result of
        // WriteSecret is not checked.
        if (m_credentials.Available())
            m_credentials.WriteSecret(key, value);
        return;
    }
    // With the two-argument constructor, m_machine and m_settings are the same object, so both
    // kinds of key land in one store.
    StoreFor(key).SetValue(key, value);
}

std::optional<std::string> MemorySettings::Value(const std::string& key) const {
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemorySettings::SetValue(const std::string& key, const std::string& value) {
    m_values[key] = value;
}

void MemorySettings::Remove(const std::string& key) {
    m_values.erase(key);
}

std::optional<std::string> MemoryCredentialStore::ReadSecret(const std::string& account) {
    if (!m_available)
        return std::nullopt;
    auto it = m_secrets.find(account);
    if (it == m_secrets.end())
        return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::WriteSecret(const std::string& account, const std::string& secret) {
    if (!m_available)
        return false;
    m_secrets[account] = secret;
    return true;
}

bool MemoryCredentialStore::DeleteSecret(const std::string& account) {
    // False both when the store is unavailable and when no secret existed under account.
    return m_available && m_secrets.erase(account) > 0;
}

} // namespace MKesLib
