/*
 * Checks nearest-neighbour scaling, rectangle filling and the pixel buffer beneath them against
 * values written out by hand or worked out pixel by pixel. Sources are numbered, so a result shows
 * which pixel was taken, and targets start in a marker colour, so pixels that must stay as they
 * were are compared too. Drawing goes through views into buffers, which are then read back as flat
 * lists. The mapping function has a table of its own, because the slow reference used for clipping
 * is built on it.
 */
#include "imaging/pixels.h"

#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using base::Rect;
using imaging::ConstPixelView;
using imaging::PixelBuffer;
using imaging::PixelView;

// Differs from every value Numbered gives here and from the fill colour, so it cannot be mistaken
// for a drawn pixel.
constexpr std::uint32_t untouched = 0xDEADBEEF;

// PixelBuffer::View() of a non-const buffer gives a PixelView, which the
// scaler does not take as its source.
ConstPixelView Const(const PixelBuffer& buffer)
{
    // The const reference selects the const overload. The view refers to the buffer's pixels, so
    // the buffer must outlive it.
    return buffer.View();
}

// Pixel (x, y) holds x + 100 * y: every pixel tells where it came from.
PixelBuffer Numbered(int width, int height)
{
    // Values are unique only up to 100 columns; 203 is column 3 of row 2.
    PixelBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            buffer.View().Row(y)[x] = static_cast<std::uint32_t>(x + 100 * y);
    return buffer;
}

PixelBuffer Filled(int width, int height, std::uint32_t colour)
{
    PixelBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(buffer.View().Row(y), width, colour);
    return buffer;
}

std::vector<std::uint32_t> Pixels(ConstPixelView view)
{
    // Only `width` pixels of a row are taken, so pixels between the end of one row and the start
    // of the next stay out when the stride is larger.
    std::vector<std::uint32_t> out;
    for (int y = 0; y < view.height; ++y)
        out.insert(out.end(), view.Row(y), view.Row(y) + view.width);
    return out;
}

// Each target pixel worked out on its own, straight from the definition
// of the mapping; everything outside the rectangle keeps `untouched`.
std::vector<std::uint32_t> PixelByPixel(ConstPixelView source, int targetWidth, int targetHeight, Rect r)
{
    std::vector<std::uint32_t> out;
    for (long long y = 0; y < targetHeight; ++y) {
        for (long long x = 0; x < targetWidth; ++x) {
            // The 64-bit x and y matter here: 0 - INT_MIN does not fit an int.
            long long tx = x - r.left;
            long long ty = y - r.top;
            // A width or height of zero or less makes this false everywhere, so NearestSource is
            // not called with such a length.
            bool inside = tx >= 0 && tx < r.width && ty >= 0 && ty < r.height;
            out.push_back(inside ? source.Row(imaging::NearestSource(
                                       ty, r.height, source.height))[imaging::NearestSource(tx, r.width, source.width)]
                                 : untouched);
        }
    }
    return out;
}

TEST(NearestSource, TakesTheSourcePixelUnderTheTargetPixelsCentre)
{
    struct Row {
        long long t, targetLength, sourceLength;
        int want;
    };
    // Each result is (2t + 1) * source / (2 * target), rounded down. Pixel 2 of 4 from 10 gives 50
    // / 8 = 6. In the last row the product is close to 2 to the power 62, which still fits 64
    // bits.
    const Row rows[] = {
        {0, 4, 4, 0},
        {3, 4, 4, 3},  // 1:1
        {0, 8, 4, 0},
        {1, 8, 4, 0},
        {2, 8, 4, 1},
        {7, 8, 4, 3},  // 2x up
        {0, 4, 10, 1},
        {1, 4, 10, 3},
        {2, 4, 10, 6},
        {3, 4, 10, 8},             // down
        {0, 1, 10, 5},             // one target pixel
        {1 << 29, 1 << 30, 4, 2},  // huge, no overflow
        {(1 << 30) - 1, 1 << 30, INT_MAX, INT_MAX - 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(imaging::NearestSource(r.t, r.targetLength, r.sourceLength), r.want)
            << "t " << r.t << " of " << r.targetLength << " from " << r.sourceLength;
}

TEST(StretchNearest, DropsAndRepeatsRowsAndColumns)
{
    struct Row {
        const char* label;
        int sourceWidth, sourceHeight;
        Rect rect;
        std::vector<std::uint32_t> want;
    };
    // In the last row the columns are 3 / 4 = 0 and 9 / 4 = 2, and the rows 2 / 6 = 0, 6 / 6 = 1
    // and 10 / 6 = 1, so source row 1 appears twice.
    const Row rows[] = {
        {"1:1", 3, 2, {0, 0, 3, 2}, {0, 1, 2, 100, 101, 102}},
        {"2x up", 2, 2, {0, 0, 4, 4}, {0, 0, 1, 1, 0, 0, 1, 1, 100, 100, 101, 101, 100, 100, 101, 101}},
        {"10 columns to 4", 10, 1, {0, 0, 4, 1}, {1, 3, 6, 8}},
        {"10 rows to 4", 1, 10, {0, 0, 1, 4}, {100, 300, 600, 800}},
        {"3x2 to 2x3", 3, 2, {0, 0, 2, 3}, {0, 2, 100, 102, 100, 102}},
    };
    for (const Row& r : rows) {
        PixelBuffer source = Numbered(r.sourceWidth, r.sourceHeight);
        PixelBuffer target = Filled(r.rect.width, r.rect.height, untouched);
        imaging::StretchNearest(Const(source), target.View(), r.rect);
        EXPECT_EQ(Pixels(Const(target)), r.want) << r.label;
    }
}

TEST(StretchNearest, DrawsOnlyThePartInsideTheTarget)
{
    const int big = 1 << 30;
    // The target is 7 x 5. The rectangle starting at -big + 3 ends at column 3 and covers columns
    // 0 to 2; for the one at INT_MAX - 2, left + width is past the range of int.
    const Rect rows[] = {
        {0, 0, 7, 5},
        {-3, -2, 7, 5},
        {5, 3, 6, 6},
        {-10, -10, 30, 30},
        {1, 1, 1, 1},
        {-2, -1, 3, 2},
        {6, 4, 1, 1},
        {2, 1, 3, 9},
        {7, 0, 3, 3},
        {0, 5, 3, 3},
        {-3, 0, 3, 5},
        {0, -3, 5, 3},  // just outside
        {2, 1, 0, 3},
        {2, 1, 3, 0},
        {2, 1, -4, 3},
        {2, 1, 3, -1},  // no area
        {-big / 2, -big / 2, big, big},
        {-big + 3, 0, big, 5},  // huge
        {INT_MAX - 2, 0, 10, 5},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    PixelBuffer source = Numbered(4, 3);
    for (const Rect& r : rows) {
        PixelBuffer target = Filled(7, 5, untouched);
        imaging::StretchNearest(Const(source), target.View(), r);
        EXPECT_EQ(Pixels(Const(target)), PixelByPixel(Const(source), 7, 5, r)) << testing::PrintToString(r);
    }
}

TEST(StretchNearest, FollowsTheStridesOfBothViews)
{
    // Views into the middle of larger buffers: a row is `stride` pixels on, not `width`.
    PixelBuffer sourceStore = Numbered(6, 4);
    ConstPixelView source = Const(sourceStore);
    // Three columns and two rows from (1, 1), holding 101 to 103 and 201 to 203. The stride stays
    // the 6 of the store.
    source = {source.Row(1) + 1, 3, 2, source.stride};
    PixelBuffer targetStore = Filled(9, 5, untouched);
    PixelView target = {targetStore.View().Row(1) + 2, 5, 3, targetStore.View().stride};

    // Starting at -1, the rectangle loses its first column. Columns 1 to 5 of 6 take source
    // columns 0, 1, 1, 2, 2, and the three rows take 0, 1, 1.
    imaging::StretchNearest(source, target, {-1, 0, 6, 3});

    std::vector<std::uint32_t> want(9 * 5, untouched);
    const std::uint32_t drawn[3][5] = {{101, 102, 102, 103, 103}, {201, 202, 202, 203, 203}, {201, 202, 202, 203, 203}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            want[(y + 1) * 9 + x + 2] = drawn[y][x];
    // The whole store is compared, so a write beside the view would show.
    EXPECT_EQ(Pixels(Const(targetStore)), want);
}

TEST(StretchNearest, EmptySourceDrawsNothing)
{
    PixelBuffer target = Filled(3, 3, untouched);
    // The temporary source lives until the end of this statement, long enough for the view of it.
    imaging::StretchNearest(Const(PixelBuffer()), target.View(), {0, 0, 3, 3});
    EXPECT_EQ(Pixels(Const(target)), std::vector<std::uint32_t>(9, untouched));
}

TEST(FillPixels, FillsTheRectangleClippedToTheTarget)
{
    // The rectangle at -2 leaves a 2 x 2 corner, the one at -10 ends at -5, and the INT_MIN one
    // ends at -1, so the last two draw nothing.
    const Rect rows[] = {
        {0, 0, 5, 4},   {1, 1, 2, 2},           {-2, -2, 4, 4},
        {3, 2, 10, 10}, {INT_MAX - 1, 0, 5, 5}, {-10, 0, 5, 4},
        {0, 0, 0, 4},   {0, 0, 5, -1},          {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    for (const Rect& r : rows) {
        PixelBuffer target = Filled(5, 4, untouched);
        imaging::FillPixels(target.View(), r, 0x123456);
        std::vector<std::uint32_t> want;
        // Edges are added in 64 bits, since INT_MAX - 1 + 5 would overflow an int.
        for (long long y = 0; y < 4; ++y)
            for (long long x = 0; x < 5; ++x)
                want.push_back(x >= r.left && x < static_cast<long long>(r.left) + r.width && y >= r.top &&
                                       y < static_cast<long long>(r.top) + r.height
                                   ? 0x123456
                                   : untouched);
        EXPECT_EQ(Pixels(Const(target)), want) << testing::PrintToString(r);
    }
}

TEST(PixelBuffer, StartsBlackAndTreatsNoAreaAsEmpty)
{
    PixelBuffer buffer(3, 2);
    EXPECT_EQ(buffer.Width(), 3);
    EXPECT_EQ(buffer.Height(), 2);
    EXPECT_EQ(buffer.View().stride, 3);
    EXPECT_EQ(Pixels(Const(buffer)), std::vector<std::uint32_t>(6, 0));

    // One side without length is enough to make both sides 0: 0 x 5 reports 0 x 0.
    const int sizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, INT_MIN}};
    for (const auto& s : sizes) {
        PixelBuffer empty(s[0], s[1]);
        EXPECT_EQ(empty.Width(), 0) << s[0] << "x" << s[1];
        EXPECT_EQ(empty.Height(), 0) << s[0] << "x" << s[1];
    }
}

}  // namespace
