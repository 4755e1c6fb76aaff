#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace MKesLib {

// Program settings storage: text values under keys. Keys may name a group
// with "/" ("GlobalSettings/DataPath").
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> Value(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& key) = 0;
    // Writes every value or none of them. Answers "" when all were kept, or
    // else why not, naming where the settings are kept.
    virtual std::string WriteAll(const std::vector<std::pair<std::string, std::string>>& values);
};

// The switches that all the maker's programs on this computer share; they
// are kept for the whole computer, not for one user.
bool IsMachineWideKey(std::string_view key);

// The one reading of a stored switch: "1", "Y", "y" and "true" are on,
// anything else, or nothing stored, is off.
bool SwitchIsOn(std::string_view stored);

// The operating system's credential store. Secrets never go to Settings.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // False when no store is available; the secret is then simply not kept.
    virtual bool Available() const = 0;
    virtual std::optional<std::string> ReadSecret(const std::string& account) = 0;
    virtual bool WriteSecret(const std::string& account, const std::string& secret) = 0;
    virtual bool DeleteSecret(const std::string& account) = 0;
};

// The program's view of its settings: ordinary keys go to the user's
// settings storage, the machine-wide switches to the computer's, "Password"
// to the credential store.
class ProgramSettings {
public:
    // One storage for both, where nothing tells the user's from the computer's.
    ProgramSettings(Settings& settings, CredentialStore& credentials)
        : ProgramSettings(settings, credentials, settings) {}
    ProgramSettings(Settings& settings, CredentialStore& credentials, Settings& machine)
        : m_settings(settings), m_credentials(credentials), m_machine(machine) {}

    std::string ReadSetting(const std::string& key, const std::string& defaultValue) const;
    void WriteSetting(const std::string& key, const std::string& value);

    // Whether the machine-wide switch under key is on.
    bool SwitchOn(const std::string& key) const;
    // Writes the machine-wide switches all together or not at all: "" when
    // written, or else why not.
    std::string WriteSwitches(const std::vector<std::pair<std::string, std::string>>& values);

    Settings& Store() { return m_settings; }
    CredentialStore& Credentials() { return m_credentials; }

private:
    Settings& StoreFor(const std::string& key) const;

    Settings& m_settings;
    CredentialStore& m_credentials;
    Settings& m_machine;
};

inline constexpr const char* kPasswordKey = "Password";

// Settings in memory, for tests and for runs that must leave no trace.
class MemorySettings : public Settings {
public:
    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    const std::map<std::string, std::string>& All() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

class MemoryCredentialStore : public CredentialStore {
public:
    explicit MemoryCredentialStore(bool available = true) : m_available(available) {}
    bool Available() const override { return m_available; }
    std::optional<std::string> ReadSecret(const std::string& account) override;
    bool WriteSecret(const std::string& account, const std::string& secret) override;
    bool DeleteSecret(const std::string& account) override;

private:
    bool m_available;
    std::map<std::string, std::string> m_secrets;
};

} // namespace MKesLib
