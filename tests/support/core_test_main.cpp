/*
 * Runs all tests after IsolateFromUser points the process at a temporary folder that outlives
 * them.
 */
#include "support/test_environment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestSupport::TempDir root;
    TestSupport::IsolateFromUser(root.Path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
