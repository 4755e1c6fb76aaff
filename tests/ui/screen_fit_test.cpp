#include "ui/screen_fit.h"

#include <gtest/gtest.h>

namespace {

// The first size never exceeds the available screen: at 200% a 1400 x 1000
// screen offers 700 x 500, less a panel, and the design's 722 x 510 window
// with its frame must shrink into it.
TEST(ScreenFit, AWindowShrinksAndMovesIntoTheAvailableAreaOnly) {
    const QMargins frame(4, 28, 4, 4);
    struct Case {
        const char* Name;
        QRect At;
        QSize Inner;
        QRect Available;
        QRect Expected;
    };
    const Case cases[] = {
        {"fits: left alone",
         {100, 100, 722, 510},
         {722, 510},
         {0, 0, 1920, 1040},
         {100, 100, 722, 510}},
        {"200% on 1400 x 1000 with a panel",
         {4, 28, 722, 510},
         {722, 510},
         {0, 24, 700, 476},
         {4, 52, 692, 444}},
        {"fits, but hangs over the right edge",
         {1500, 100, 722, 510},
         {722, 510},
         {0, 0, 1920, 1040},
         {1194, 100, 722, 510}},
        {"on a second screen",
         {2000, 40, 722, 510},
         {722, 510},
         {1920, 0, 800, 600},
         {1994, 40, 722, 510}},
        {"a screen smaller than any frame",
         {0, 0, 722, 510},
         {722, 510},
         {0, 0, 6, 20},
         {4, 28, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Ui::FittedInnerGeometry(c.At, c.Inner, frame, c.Available), c.Expected);
    }
}

} // namespace
