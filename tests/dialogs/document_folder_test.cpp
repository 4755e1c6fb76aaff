#include "dialogs/document_folder.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    const char* name;
    const char* made;     // folder made under the root ("" for none)
    bool madeIsFile;      // made as a plain file instead of a folder
    const char* expected; // the answer, relative to the root
};

// An installation keeps the documents in share/tallyrow beside bin; a build
// folder has them beside the executable; anything else at the data folder's
// place is no data folder.
TEST(DocumentFolder, FollowsTheLayoutAroundTheExecutable) {
    const LayoutCase cases[] = {
        {"installed", "share/tallyrow", false, "share/tallyrow"},
        {"build folder", "", false, "bin"},
        {"a file in the data folder's place", "share/tallyrow", true, "bin"},
    };
    for (const LayoutCase& layout : cases) {
        SCOPED_TRACE(layout.name);
        TestSupport::TempDir root;
        const QDir top(QString::fromStdString(root.Path()));
        ASSERT_TRUE(top.mkpath(QStringLiteral("bin")));
        const QString made = QString::fromLatin1(layout.made);
        if (layout.madeIsFile) {
            ASSERT_TRUE(top.mkpath(QStringLiteral("share")));
            QFile file(top.filePath(made));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else if (!made.isEmpty()) {
            ASSERT_TRUE(top.mkpath(made));
        }
        EXPECT_EQ(Dialogs::DocumentFolderFor(top.filePath(QStringLiteral("bin")),
                                             QStringLiteral("../share/tallyrow")),
                  top.filePath(QString::fromLatin1(layout.expected)));
    }
}

} // namespace
