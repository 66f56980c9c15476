// Where the settings dialog's preview draws a picture (265 x 161 preview,
// margin 10 at 96 dpi, so 255 pixels for the longer side).

#include "settingform/preview_rect.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <ostream>

TEST(PreviewPlacement, WideSquareAndTallPicturesKeepTheirProportionsCentred)
{
    struct Case {
        const char* label;
        int width, height;
        win::Rect expected;
    };
    for (Case c : {
             Case{"16:9, fits the height", 1920, 1080, {5, 9, 255, 143}},
             Case{"4:3, strips cut at top and bottom", 1024, 768, {5, -15, 255, 191}},
             Case{"square, 47 rows cut each side", 500, 500, {5, -47, 255, 255}},
             Case{"very wide", 1000, 10, {5, 79, 255, 2}},
             Case{"one pixel", 1, 1, {5, -47, 255, 255}},
             Case{"3:4 portrait, as tall as a square", 768, 1024, {37, -47, 191, 255}},
             Case{"very tall", 10, 1000, {131, -47, 2, 255}},
             Case{"taller by one pixel", 100, 101, {6, -47, 252, 255}},
         })
        EXPECT_EQ(PreviewPlacement(265, 161, 10, c.width, c.height), c.expected) << c.label;
}

TEST(PreviewPlacement, APictureWithoutPixelsDrawsNothing)
{
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{0, 0}, std::pair{-5, 10}})
        EXPECT_EQ(PreviewPlacement(265, 161, 10, w, h), std::nullopt) << w << " x " << h;
}

TEST(PreviewPlacement, LargePicturesDoNotOverflow)
{
    EXPECT_EQ(PreviewPlacement(265, 161, 10, 40000000, 30000000), (win::Rect{5, -15, 255, 191}));
}

TEST(PreviewPlacement, ScaledPreviewScalesTheMargin)
{
    // 144 dpi: the preview is 398 x 242 with a margin of 15.
    EXPECT_EQ(PreviewPlacement(398, 242, 15, 1024, 768), (win::Rect{7, -22, 383, 287}));
}
