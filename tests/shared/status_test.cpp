/*
 * Checks Result: one built from a success still fails, with kind Other and a reason, and one
 * holding a move-only value hands it out through an rvalue Value.
 */
#include "shared/status.h"

#include <gtest/gtest.h>

#include <memory>

using namespace MKesLib;

TEST(Status, AResultGivenASuccessInsteadOfAValueStillExplainsItself) {
    const Result<int> result{Status()};
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.GetStatus().Kind(), FailureKind::Other);
    EXPECT_FALSE(result.Reason().empty());
}

TEST(Status, AResultHandsOnAValueThatCanOnlyBeMoved) {
    Result<std::unique_ptr<int>> result{std::make_unique<int>(7)};
    ASSERT_TRUE(result.Ok());
    // Value on an rvalue Result moves the pointer out, so the test owns it.
    const std::unique_ptr<int> value = std::move(result).Value();
    EXPECT_EQ(*value, 7);

    const Result<std::unique_ptr<int>> refused{Status::Busy("Another desk holds the company.")};
    EXPECT_TRUE(refused.GetStatus().Is(FailureKind::Busy));
    EXPECT_EQ(refused.Reason(), "Another desk holds the company.");
}
