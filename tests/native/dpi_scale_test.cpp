// The scaling of the 96-dpi design, which every dialog's layout and the
// settings dialog's preview take: Windows' MulDiv rounding, halves away from
// zero.

#include "base/dpi_scale.h"

#include <gtest/gtest.h>

TEST(ScaleForDpi, RoundsToTheNearestPixelWithHalvesAwayFromZero)
{
    struct Case {
        int value, dpi, expected;
    };
    for (Case c : {
             Case{10, 96, 10}, Case{10, 120, 13},               // 12.5
             Case{265, 120, 331},                               // 331.25
             Case{7, 144, 11},                                  // 10.5
             Case{-7, 144, -11},                                // -10.5
             Case{-5, 120, -6},                                 // -6.25
             Case{0, 144, 0}, Case{100000000, 192, 200000000},  // past 32 bits on the way
         })
        EXPECT_EQ(base::ScaleForDpi(c.value, c.dpi), c.expected) << c.value << " at " << c.dpi << " dpi";
}
