#pragma once

#include "shared/settings.h"

#include <QSettings>

namespace App {

// Program settings in an INI file under the user's configuration folder (the
// registry's place on this system).
class QtSettings : public MKesLib::Settings {
public:
    explicit QtSettings(const QString& fileName);
    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;

    static QString DefaultFileName();

private:
    mutable QSettings m_settings;
};

} // namespace App
