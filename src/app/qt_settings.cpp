#include "app/qt_settings.h"

#include "shared/paths.h"

namespace App {

QtSettings::QtSettings(const QString& fileName) : m_settings(fileName, QSettings::IniFormat) {}

QString QtSettings::DefaultFileName() {
    return QString::fromStdString(MKesLib::XdgConfigHome()) + QStringLiteral("/tallyrow/tallyrow.ini");
}

std::optional<std::string> QtSettings::Value(const std::string& key) const {
    const QString name = QString::fromStdString(key);
    if (!m_settings.contains(name))
        return std::nullopt;
    return m_settings.value(name).toString().toStdString();
}

void QtSettings::SetValue(const std::string& key, const std::string& value) {
    m_settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    m_settings.sync();
}

void QtSettings::Remove(const std::string& key) {
    m_settings.remove(QString::fromStdString(key));
    m_settings.sync();
}

} // namespace App
