#pragma once

#include "shared/settings.h"

#include <QSettings>
#include <memory>

namespace App {

// Program settings in an INI file: the user's under their configuration
// folder (the registry's place on this system), or the computer's in Qt's
// system-wide scope, which every user reads and only an administrator writes.
class QtSettings : public MKesLib::Settings {
public:
    enum class Scope { User, Machine };

    explicit QtSettings(const QString& fileName, Scope scope = Scope::User);
    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    std::string WriteAll(const std::vector<std::pair<std::string, std::string>>& values) override;

    static QString DefaultFileName();
    // The computer's settings file, in Qt's system-wide scope.
    static QString MachineFileName();

private:
    // A computer's file that another user could have written steers nobody:
    // it is read only when it and its folder belong to the administrator (or
    // to this user) and nobody else may write them.
    bool Trusted() const;

    QString m_fileName;
    Scope m_scope;
    mutable std::unique_ptr<QSettings> m_settings;
};

} // namespace App
