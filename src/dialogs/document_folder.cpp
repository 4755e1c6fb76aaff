#include "dialogs/document_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Dialogs {

QString DocumentFolder() {
    return DocumentFolderFor(QCoreApplication::applicationDirPath(),
                             QStringLiteral(TALLYROW_DOCUMENTS_FROM_PROGRAM));
}

QString DocumentFolderFor(const QString& programFolder, const QString& installedRelative) {
    // The data folder decides even when a document in it is missing, so that
    // the user is told where the installation lacks it.
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(installedRelative));
    return QFileInfo(installed).isDir() ? installed : programFolder;
}

} // namespace Dialogs
