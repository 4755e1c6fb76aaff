/*
 * Runs every UI test under throwaway home and XDG folders, offscreen unless QT_QPA_PLATFORM is
 * already set, with one QApplication.
 */
#include "support/test_environment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestSupport::TempDir root;
    TestSupport::IsolateFromUser(root.Path());
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
