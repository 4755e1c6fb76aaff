#pragma once

#include <QString>

namespace Dialogs {

// Where the program's documents (Help.rtf, Eula.rtf, News.xml) are. An
// installed program keeps them in its data folder, found from the
// executable's own folder so that a moved installation still finds them;
// in the build folder they lie beside the executable.
QString DocumentFolder();

// The same choice for an executable in programFolder: the installed data
// folder (installedRelative from programFolder) when it exists, else
// programFolder itself.
QString DocumentFolderFor(const QString& programFolder, const QString& installedRelative);

} // namespace Dialogs
