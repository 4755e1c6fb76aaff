/*
 * Reads and writes program settings in an INI file through QSettings. In Machine scope, each read
 * first passes Trusted, which checks the owner and write permissions of the file and its folder
 * every time; User-scope reads are not checked. Single changes are synced at once. WriteAll sets a
 * batch and syncs once, replacing the QSettings object after a failed sync.
 */
#include "app/qt_settings.h"

#include "shared/paths.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace App {
namespace {

// A file that does not exist counts as safe, since it holds nothing to read; any other stat
// failure counts as unsafe. The owner must be root or this process's effective user, and neither
// group nor others may write it.
bool SafeOwnerAndMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    const bool owner = info.st_uid == 0 || info.st_uid == ::geteuid();
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QtSettings::QtSettings(const QString& fileName, Scope scope)
    : m_fileName(fileName), m_scope(scope),
      m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

QString QtSettings::DefaultFileName() {
    return QString::fromStdString(MKesLib::XdgConfigHome()) +
           QStringLiteral("/tallyrow/tallyrow.ini");
}

QString QtSettings::MachineFileName() {
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("tallyrow"),
                     QStringLiteral("tallyrow"))
        .fileName();
}

bool QtSettings::Trusted() const {
    if (m_scope == Scope::User)
        return true;
    // The folder is checked as well as the file, because whoever can write the folder can replace
    // the file.
    return SafeOwnerAndMode(m_fileName) && SafeOwnerAndMode(QFileInfo(m_fileName).absolutePath());
}

std::optional<std::string> QtSettings::Value(const std::string& key) const {
    const QString name = QString::fromStdString(key);
    // An untrusted file gives the same answer as an absent key.
    if (!Trusted() || !m_settings->contains(name))
        return std::nullopt;
    return m_settings->value(name).toString().toStdString();
}

void QtSettings::SetValue(const std::string& key, const std::string& value) {
    m_settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    m_settings->sync();
}

void QtSettings::Remove(const std::string& key) {
    m_settings->remove(QString::fromStdString(key));
    m_settings->sync();
}

// Answers an empty string on success, else a message naming the file. Nothing is set when
// QSettings reports the file not writable.
std::string QtSettings::WriteAll(const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string where = m_fileName.toStdString();
    if (!m_settings->isWritable())
        return "The settings file " + where + " may not be changed by this user.";
    for (const auto& [key, value] : values)
        m_settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    // The file is replaced whole at sync, so either every value is kept or
    // none is; the values it holds in memory are dropped with it.
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return {};
    m_settings = std::make_unique<QSettings>(m_fileName, QSettings::IniFormat);
    return "The settings file " + where + " could not be written.";
}

} // namespace App
