// Where the settings dialog's preview draws a picture (265 x 161 preview,
// margin 10 at 96 dpi, so 255 pixels for the longer side; the preview and
// its margin grow with the dialog's DPI).

#include "show/preview_rect.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <ostream>

using show::PreviewPlacement;

TEST(PreviewPlacement, WideSquareAndTallPicturesKeepTheirProportionsCentred)
{
    struct Case {
        const char* label;
        int width, height;
        base::Rect expected;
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
        EXPECT_EQ(PreviewPlacement(265, 161, 96, c.width, c.height), c.expected) << c.label;
}

TEST(PreviewPlacement, APictureWithoutPixelsDrawsNothing)
{
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{0, 0}, std::pair{-5, 10}})
        EXPECT_EQ(PreviewPlacement(265, 161, 96, w, h), std::nullopt) << w << " x " << h;
}

TEST(PreviewPlacement, LargePicturesDoNotOverflow)
{
    EXPECT_EQ(PreviewPlacement(265, 161, 96, 40000000, 30000000), (base::Rect{5, -15, 255, 191}));
}

// The preview's size at each DPI is the dialog's layout of its design
// rectangle (24, 248, 265 x 161); the margin is scaled from 10, halves
// rounded up.
TEST(PreviewPlacement, ScaledPreviewScalesTheMargin)
{
    struct Case {
        const char* label;
        int dpi, previewWidth, previewHeight;
        base::Rect expected;
    };
    for (Case c : {
             Case{"96 dpi, margin 10", 96, 265, 161, {5, -15, 255, 191}},
             Case{"120 dpi, margin 12.5 rounded to 13", 120, 331, 201, {6, -18, 318, 238}},
             Case{"144 dpi, margin 15", 144, 398, 242, {7, -22, 383, 287}},
             Case{"192 dpi, margin 20", 192, 530, 322, {10, -30, 510, 382}},
         })
        EXPECT_EQ(PreviewPlacement(c.previewWidth, c.previewHeight, c.dpi, 1024, 768), c.expected) << c.label;
}
