#pragma once

#include "shared/status.h"

#include <gtest/gtest.h>

namespace TestSupport {

// For ASSERT_TRUE and EXPECT_TRUE on a Status or a Result: a failure shows
// its reason.
inline ::testing::AssertionResult Succeeded(const MKesLib::Status& status) {
    if (status.Ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.Reason();
}

} // namespace TestSupport
