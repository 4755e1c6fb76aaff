#include "shared/last_resort.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

namespace {

// Each case ends its own process: these are death tests, run in a child.
TEST(LastResortDeathTest, AnExceptionNobodyCaughtEndsTheProgramWithAMessageNotAnAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitsAsUnexpected = ::testing::ExitedWithCode(MKesLib::kExitUnexpectedFailure);
    EXPECT_EXIT(
        {
            MKesLib::InstallLastResort("tallyrow-company");
            MKesLib::RunGuarded([]() -> int { throw std::bad_alloc(); });
        },
        exitsAsUnexpected, "tallyrow-company: stopped by an unexpected failure: out of memory");
    EXPECT_EXIT(
        {
            MKesLib::InstallLastResort("tallyrow");
            MKesLib::RunGuarded([]() -> int { throw std::runtime_error("the disk went away"); });
        },
        exitsAsUnexpected, "tallyrow: stopped by an unexpected failure: the disk went away");
    // On another thread, where no catch can reach, or thrown through a
    // function that promised not to throw.
    EXPECT_EXIT(
        {
            MKesLib::InstallLastResort("tallyrow");
            std::thread([] { throw std::length_error("a text too long"); }).join();
        },
        exitsAsUnexpected, "tallyrow: stopped by an unexpected failure: a text too long");
    EXPECT_EXIT(
        {
            MKesLib::InstallLastResort("tallyrow");
            MKesLib::SetLastResortDisplay([](const std::string& what) {
                std::fprintf(stderr, "[shown: %s]\n", what.c_str());
            });
            void (*thrower)() = [] { throw 42; };
            [thrower]() noexcept { thrower(); }();
        },
        exitsAsUnexpected,
        "stopped by an unexpected failure: an unknown error\n\\[shown: an unknown error\\]");
}

} // namespace
