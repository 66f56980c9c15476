/*
 * Builds small BMP files in memory and checks what the decoder makes of them. A test describes a
 * bitmap as a Bmp, lets its File() turn that into bytes, and passes the bytes to DecodeBmp,
 * through Decoded for the pixels or through Outcome for success or the error raised. Tables of
 * rows cover the formats that must decode and the inputs that must be refused, the latter compared
 * with one shared error text. The last tests call DrawBmp on ready-made targets instead, and bound
 * the time and the heap it may take for RLE data that claims far more pixels than it is worth.
 */
#include "codec_support.h"
#include "imaging/bmp_decoder.h"
#include "base/error.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace codec_test;
using enum Bmp::Compression;
using Pixels = std::vector<std::uint32_t>;

// Colours are 0xRRGGBB, the form that Decoded leaves after dropping the top byte. A 24 bpp file
// stores blue first, so its bytes 1, 2, 3 are expected as 0x030201.
constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF, black = 0,
                        yellow = 0xFFFF00;

// Lists the pixels row by row from the top of the picture, so the last row stored in a bottom-up
// file comes first. Errors pass through to the caller; ask Outcome first where a file may be
// refused.
Pixels Decoded(const Bytes& file, int& width, int& height)
{
    imaging::PixelBuffer picture = imaging::DecodeBmp(file.data(), file.size());
    width = picture.Width();
    height = picture.Height();
    Pixels out;
    // The top byte of each pixel is masked off, so the tests hold whatever the decoder leaves
    // there.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(picture.View().Row(y)[x] & 0xFFFFFF);
    return out;
}

// What DecodeBmp raised, or "decoded".
std::wstring Outcome(const Bytes& file)
{
    // Only base::Error becomes text. An exception of another type, such as std::bad_alloc, escapes
    // and fails the test rather than passing for a refusal.
    try {
        imaging::DecodeBmp(file.data(), file.size());
        return L"decoded";
    } catch (const base::Error& e) {
        return e.ClassName() + L": " + e.Message();
    }
}

// Class name and message in the form Outcome joins them. Both are compared in full, so rewording
// the decoder's message breaks every test of a refusal.
const std::wstring invalid = L"EInvalidGraphic: Bitmap ist ung\u00fcltig";

// Multiplying by 0x010101 puts the index into all three channels: index 200 gives 0xC8C8C8, which
// the row for a missing palette size expects.
std::vector<std::uint32_t> GreyRamp()
{
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i)
        palette.push_back(i * 0x010101);
    return palette;
}

// Index 0 is white, so that the black of pixels an RLE bitmap leaves out
// stands apart from it.
const std::vector<std::uint32_t> rlePalette = {white, red, green, blue};

// Trace, from the bottom row up: three reds leave column 3 unwritten, so it is black; the absolute
// run gives green, blue, white and again leaves column 3; the move skips columns 0 and 1 of the
// top row, and the run of 5 fills just the 2 columns left. The end mark must stay the last two
// bytes, as RefusesWhatItCannotRead cuts them off to get a bitmap without one.
Bmp Rle8Sample()
{
    Bmp b{.width = 4, .height = 3, .bitCount = 8, .compression = rle8, .coloursUsed = 4, .palette = rlePalette};
    b.pixels = {
        3, 1, 0, 0,              // bottom row: 3 x red, end of line
        0, 3, 2, 3, 0, 0, 0, 0,  // absolute: green, blue, white (padded), end of line
        0, 2, 2, 0, 5, 3, 0, 1,  // move 2 right; 5 x blue, cut at the row end; end of bitmap
    };
    return b;
}

// The run of 5 takes the nibbles of 0x12 in turn: 1, 2, 1, 2, 1. The absolute run reads 3, 2, 1,
// 0, 5 from three bytes, the low nibble of 0x50 being unused, and a zero byte pads it to an even
// length. Index 5 has no entry among the four colours and comes out black.
Bmp Rle4Sample()
{
    Bmp b{.width = 5, .height = 2, .bitCount = 4, .compression = rle4, .coloursUsed = 4, .palette = rlePalette};
    b.pixels = {
        5, 0x12, 0,    0,                    // bottom row: red, green alternating; end of line
        0, 5,    0x32, 0x10, 0x50, 0, 0, 1,  // absolute, 5 nibbles, padded; index 5 lies past the palette
    };
    return b;
}

TEST(BmpDecoder, ReadsEverySupportedFormat)
{
    // The size is the one expected after decoding: a top-down bitmap of height -2 is to report 2.
    // The wanted pixels start with the top row, as Decoded returns them.
    struct Row {
        const char* label;
        Bmp bmp;
        int width, height;
        Pixels want;
    };
    // Rows in the file are padded to 4 bytes; the filler 9s in the top-down row must not show up.
    // Narrow channels are stretched to 8 bits: 16 of 31 gives 0x84, 32 of 63 gives 0x82, 8 of 15
    // gives 0x88, and 512 of 1023 gives 0x80. In the 4-4-4-4 row the pixel is 0x78F0, whose top
    // nibble 7 is alpha and is ignored. In the row with a move up, x stays at 1 after the red
    // pixel, so the green one lands in column 1 two rows higher.
    const Row rows[] = {
        {"1 bpp, bottom-up",
         {.width = 3, .height = 2, .bitCount = 1, .palette = {black, white}, .pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
         3,
         2,
         {black, white, black, white, black, white}},
        {"1 bpp across a byte",
         {.width = 10, .height = 1, .bitCount = 1, .palette = {black, white}, .pixels = {0x80, 0x40, 0, 0}},
         10,
         1,
         {white, black, black, black, black, black, black, black, black, white}},
        {"4 bpp, index past the palette",
         {.width = 3,
          .height = 1,
          .bitCount = 4,
          .coloursUsed = 2,
          .palette = {red, green},
          .pixels = {0x01, 0x50, 0, 0}},
         3,
         1,
         {red, green, black}},
        {"8 bpp, top-down",
         {.width = 2,
          .height = -2,
          .bitCount = 8,
          .coloursUsed = 3,
          .palette = {red, green, blue},
          .pixels = {0, 1, 9, 9, 2, 0, 9, 9}},
         2,
         2,
         {red, green, blue, red}},
        {"8 bpp, no palette size means 256",
         {.width = 1, .height = 1, .bitCount = 8, .palette = GreyRamp(), .pixels = {200, 0, 0, 0}},
         1,
         1,
         {0xC8C8C8}},
        {"core header, 1 bpp",
         {.headerSize = 12,
          .width = 2,
          .height = 1,
          .bitCount = 1,
          .palette = {blue, yellow},
          .pixels = {0x40, 0, 0, 0}},
         2,
         1,
         {blue, yellow}},
        {"core header, 24 bpp",
         {.headerSize = 12, .width = 1, .height = 2, .pixels = {1, 2, 3, 0, 4, 5, 6, 0}},
         1,
         2,
         {0x060504, 0x030201}},
        {"16 bpp, 5-5-5",
         {.width = 3, .height = 1, .bitCount = 16, .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x10, 0x42, 0, 0}},
         3,
         1,
         {red, green, 0x848484}},
        {"16 bpp, 5-6-5 after the header",
         {.width = 3,
          .height = 1,
          .bitCount = 16,
          .compression = bitfields,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x04, 0, 0}},
         3,
         1,
         {red, green, 0x008200}},
        {"16 bpp, 4-4-4-4 in a V3 header",
         {.headerSize = 56,
          .width = 1,
          .height = 1,
          .bitCount = 16,
          .compression = bitfields,
          .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
          .pixels = {0xF0, 0x78, 0, 0}},
         1,
         1,
         {0x88FF00}},
        {"24 bpp, padded rows", {.width = 1, .height = 2, .pixels = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}}, 1, 2, {blue, red}},
        {"24 bpp in a V2 header", {.headerSize = 52, .pixels = {1, 2, 3, 0}}, 1, 1, {0x030201}},
        {"32 bpp, alpha ignored",
         {.width = 2, .height = 1, .bitCount = 32, .pixels = {0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0x00}},
         2,
         1,
         {0x332211, 0x665544}},
        {"32 bpp, swapped masks in a V4 header",
         {.headerSize = 108,
          .bitCount = 32,
          .compression = bitfields,
          .masks = {0x0000FF, 0x00FF00, 0xFF0000},
          .pixels = {0x11, 0x22, 0x33, 0x44}},
         1,
         1,
         {0x112233}},
        {"32 bpp, 10-bit masks in a V5 header",
         {.headerSize = 124,
          .bitCount = 32,
          .compression = bitfields,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
          .pixels = {0x00, 0x00, 0xF8, 0x3F}},
         1,
         1,
         {0xFF8000}},
        {"RLE8", Rle8Sample(), 4, 3, {black, black, blue, blue, green, blue, white, black, red, red, red, black}},
        {"RLE8, a move up skips rows",
         {.width = 2,
          .height = 3,
          .bitCount = 8,
          .compression = rle8,
          .coloursUsed = 4,
          .palette = rlePalette,
          .pixels = {1, 1, 0, 2, 0, 2, 1, 2, 0, 1}},
         2,
         3,
         {black, green, black, black, red, black}},
        {"RLE8, writes past the last row dropped",
         {.width = 2,
          .height = 1,
          .bitCount = 8,
          .compression = rle8,
          .coloursUsed = 4,
          .palette = rlePalette,
          .pixels = {1, 1, 0, 0, 1, 2, 0, 2, 9, 9, 1, 3, 0, 1}},
         2,
         1,
         {red, black}},
        {"RLE4", Rle4Sample(), 5, 2, {blue, green, red, white, black, red, green, red, green, red}},
    };
    for (const Row& r : rows) {
        const Bytes file = r.bmp.File();
        EXPECT_EQ(Outcome(file), L"decoded") << r.label;
        // The failure is already reported, and Decoded would throw here and end the test before
        // the remaining rows are tried.
        if (Outcome(file) != L"decoded") continue;
        int width = 0, height = 0;
        Pixels got = Decoded(file, width, height);
        EXPECT_EQ(width, r.width) << r.label;
        EXPECT_EQ(height, r.height) << r.label;
        EXPECT_EQ(got, r.want) << r.label;
    }
}

TEST(BmpDecoder, RefusesWhatItCannotRead)
{
    // Two rows of 2 indices padded to 4 bytes make exactly 8 bytes of pixels, so cutting them to 4
    // loses one whole row.
    const Bmp good{.width = 2, .height = 2, .bitCount = 8, .palette = GreyRamp(), .pixels = Bytes(8, 7)};
    const Bmp masked{.bitCount = 16, .compression = bitfields, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = Bytes(4)};
    // Holds finished bytes rather than a Bmp, because some cases are cut or altered after the file
    // is built.
    struct Row {
        const char* label;
        Bytes file;
    };
    // Takes the bitmap by value, so a change touches a copy and the next row starts from the
    // unchanged one.
    auto with = [](Bmp b, auto change) {
        change(b);
        return b.File();
    };
    const Bytes goodFile = good.File();
    Bytes notBm = goodFile;
    notBm[1] = 'A';
    // The header claims 124 bytes, but after the 14-byte file header only 46 of them remain.
    Bytes headerCut = Bmp{.headerSize = 124}.File();
    headerCut.resize(60);
    // Most rows spoil one property of a bitmap. Of the masks, 0x05E0 lacks bit 9, 0x0FE0 shares
    // bit 11 with red's 0xF800, and 0x1F800 needs bit 16 of a 16-bit pixel. INT_MIN is there
    // because its negation does not fit an int. The palette cut to 2 entries is too short because
    // no palette size means 256.
    const Row rows[] = {
        {"empty", {}},
        {"file header only", Bytes(goodFile.begin(), goodFile.begin() + 14)},
        {"not BM", notBm},
        {"V5 header cut", headerCut},
        {"header size 64", with(good, [](Bmp& b) { b.headerSize = 64; })},
        {"header size 20", with(good, [](Bmp& b) { b.headerSize = 20; })},
        {"planes 2", with(good, [](Bmp& b) { b.planes = 2; })},
        {"planes 0", with(good, [](Bmp& b) { b.planes = 0; })},
        {"2 bpp", with(good, [](Bmp& b) { b.bitCount = 2; })},
        {"0 bpp", with(good, [](Bmp& b) { b.bitCount = 0; })},
        {"48 bpp", with(good, [](Bmp& b) { b.bitCount = 48; })},
        {"core header, 16 bpp", Bmp{.headerSize = 12, .bitCount = 16, .pixels = Bytes(4)}.File()},
        {"JPEG inside", with(good, [](Bmp& b) { b.compression = jpeg; })},
        {"PNG inside", with(good, [](Bmp& b) { b.compression = png; })},
        {"alpha bit fields", with(masked, [](Bmp& b) { b.compression = alphaBitfields; })},
        {"width 0", with(good, [](Bmp& b) { b.width = 0; })},
        {"width -2", with(good, [](Bmp& b) { b.width = -2; })},
        {"height 0", with(good, [](Bmp& b) { b.height = 0; })},
        {"height INT_MIN", with(good, [](Bmp& b) { b.height = INT_MIN; })},
        {"100000 x 100000", with(good, [](Bmp& b) { b.width = b.height = 100000; })},
        {"RLE8 at 4 bpp", with(Rle8Sample(), [](Bmp& b) { b.bitCount = 4; })},
        {"RLE4 at 8 bpp", with(Rle4Sample(), [](Bmp& b) { b.bitCount = 8; })},
        {"RLE8 top-down", with(Rle8Sample(), [](Bmp& b) { b.height = -b.height; })},
        {"RLE 2^26 + 1 pixels", with(Rle8Sample(),
                                     [](Bmp& b) {
                                         // One pixel over the limit in a single row, so the
                                         // product of the sides has to be checked, not just each
                                         // side's usual range.
                                         b.width = (1 << 26) + 1;
                                         b.height = 1;
                                     })},
        {"bit fields at 24 bpp", with(masked, [](Bmp& b) { b.bitCount = 24; })},
        {"bit fields at 8 bpp", with(masked, [](Bmp& b) { b.bitCount = 8; })},
        {"zero mask", with(masked, [](Bmp& b) { b.masks[1] = 0; })},
        {"mask with a gap", with(masked, [](Bmp& b) { b.masks[1] = 0x05E0; })},
        {"masks overlap", with(masked, [](Bmp& b) { b.masks[1] = 0x0FE0; })},
        {"mask past 16 bits", with(masked, [](Bmp& b) { b.masks[0] = 0x1F800; })},
        {"masks cut off", Bmp{.bitCount = 16, .compression = bitfields}.File()},
        {"palette past the end", with(good, [](Bmp& b) { b.palette.resize(2); })},
        {"pixel offset at the end",
         with(good, [](Bmp& b) { b.pixelsAt = static_cast<std::uint32_t>(b.File().size()); })},
        {"pixel offset 0xFFFFFFFF", with(good, [](Bmp& b) { b.pixelsAt = 0xFFFFFFFF; })},
        {"one row short", with(good, [](Bmp& b) { b.pixels.resize(4); })},
        {"RLE without end of bitmap", with(Rle8Sample(), [](Bmp& b) { b.pixels.resize(b.pixels.size() - 2); })},
        {"RLE absolute run past the end", with(Rle8Sample(),
                                               [](Bmp& b) {
                                                   // Announces 5 literal indices, but two bytes follow.
                                                   b.pixels = {0, 5, 1, 1};
                                               })},
        {"RLE move past the end", with(Rle8Sample(),
                                       [](Bmp& b) {
                                           // A move needs two bytes, right and up; the data ends
                                           // after the first.
                                           b.pixels = {0, 2, 1};
                                       })},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Outcome(r.file), invalid) << r.label;
}

// Tests the limit from both sides: 8192 x 8192 is exactly 2^26 = 67108864 pixels and decodes,
// while one more row makes 67117056 and is refused.
TEST(BmpDecoder, AcceptsUpTo2To26Pixels)
{
    // An RLE bitmap of nothing but the end mark: all black, however large.
    Bmp largest = {.width = 1 << 13,
                   .height = 1 << 13,
                   .bitCount = 8,
                   .compression = rle8,
                   .coloursUsed = 4,
                   .palette = rlePalette,
                   .pixels = {0, 1}};
    const Bytes file = largest.File();
    imaging::PixelBuffer picture = imaging::DecodeBmp(file.data(), file.size());
    EXPECT_EQ(picture.Width(), 1 << 13);
    EXPECT_EQ(picture.Height(), 1 << 13);
    // The far corner was never written. It must be black and not palette index 0, which is white
    // here.
    EXPECT_EQ(picture.View().Row((1 << 13) - 1)[(1 << 13) - 1], black);
    largest.height += 1;
    EXPECT_EQ(Outcome(largest.File()), invalid);
}

// Tries every proper prefix of each sample, from the empty file to one byte short. The samples
// must end with bytes the decoder insists on: an end mark, or a last row with its padding. In the
// first sample each row is 3 indices and 1 padding byte, so even losing that last padding byte has
// to be refused. Spare bytes after the pixels would make the longest cuts decode and the test
// fail.
TEST(BmpDecoder, FileCutAtAnyByteIsInvalid)
{
    const Bmp samples[] = {
        {.width = 3, .height = 2, .bitCount = 8, .coloursUsed = 2, .palette = {red, green}, .pixels = Bytes(8, 1)},
        {.headerSize = 12, .width = 2, .height = 2, .bitCount = 1, .palette = {red, green}, .pixels = Bytes(8, 0x40)},
        {.width = 2, .height = 2, .pixels = Bytes(16, 0x33)},
        {.headerSize = 124,
         .width = 1,
         .height = -2,
         .bitCount = 32,
         .compression = bitfields,
         .masks = {0xFF0000, 0xFF00, 0xFF},
         .pixels = Bytes(8, 0x44)},
        {.width = 1,
         .height = 1,
         .bitCount = 16,
         .compression = bitfields,
         .masks = {0xF800, 0x07E0, 0x001F},
         .pixels = Bytes(4, 0x55)},
        Rle8Sample(),
        Rle4Sample(),
    };
    for (const Bmp& sample : samples) {
        Bytes file = sample.File();
        // The whole file must decode first; otherwise a sample that is wrong for another reason
        // would pass at every cut.
        ASSERT_EQ(Outcome(file), L"decoded") << "sample of " << sample.bitCount << " bpp";
        // Collects all wrong cuts, so that one failure message shows every length concerned.
        std::wostringstream failures;
        for (std::size_t length = 0; length < file.size(); ++length) {
            std::wstring got = Outcome(Bytes(file.begin(), file.begin() + length));
            if (got != invalid) failures << L"cut at " << length << L": " << got << L"\n";
        }
        EXPECT_EQ(failures.str(), L"") << "sample of " << sample.bitCount << " bpp, header " << sample.headerSize;
    }
}

//--- Bounded work ----------------------------------------------------------

TEST(BmpDecoder, RunsStopAtTheRowEndSoTheWorkFollowsThePixels)
{
    // A 1 x 1 bitmap whose one row gets 32 MB of runs of 255 pixels before
    // its end mark: 4 billion pixels if every run were walked to its end.
    Bmp flood{.width = 1, .height = 1, .bitCount = 8, .compression = rle8, .coloursUsed = 4, .palette = rlePalette};
    // Every byte starts as 255, which remains the count at the even positions; the loop sets the
    // odd ones to the colour index. That makes 16777216 pairs.
    flood.pixels.assign(32u << 20, 255);
    std::uint8_t* pairs = flood.pixels.data();
    for (std::size_t i = 1; i < flood.pixels.size(); i += 2)
        pairs[i] = 3;            // blue
    // Green fills the only pixel, and all later runs begin past the row end. If one of them were
    // wrongly drawn, the pixel would turn blue and the last check would fail.
    pairs[0] = 1, pairs[1] = 2;  // the first run: one green pixel
    // The insert may move the bytes to new storage, so pairs must not be used after it.
    flood.pixels.insert(flood.pixels.end(), {0, 1});
    const Bytes file = flood.File();

    imaging::PixelBuffer target(1, 1);
    const imaging::DrawTarget targets[] = {{target.View(), {0, 0, 1, 1}}};
    // Only the drawing is measured; the file and the target are built beforehand.
    const double seconds = ProcessorSecondsOf([&] { imaging::DrawBmp(file.data(), file.size(), targets); });
    // Walking the runs' pixels takes tens of seconds; the pairs alone well under one.
    EXPECT_LT(seconds, 3.0) << "16 million runs took " << seconds << " s";
    EXPECT_EQ(target.View().Row(0)[0] & 0xFFFFFF, green);
}

TEST(BmpDecoder, LargeRleBitmapCostsWhatTheTargetsNeed)
{
    // 1 KB of RLE data claiming 8192 x 8192 pixels (256 MB decoded), drawn
    // on a 1024 x 768 screen and a 320 x 240 preview at once.
    Bmp huge{
        .width = 8192, .height = 8192, .bitCount = 8, .compression = rle8, .coloursUsed = 4, .palette = rlePalette};
    // The runs take 1000 bytes and the end mark 2, which leaves less than 98 for headers and
    // palette under the size asserted below.
    for (int row = 0; row < 250; ++row)
        huge.pixels.insert(huge.pixels.end(), {255, 1, 0, 0});  // 255 red pixels, end of line
    huge.pixels.insert(huge.pixels.end(), {0, 1});
    const Bytes file = huge.File();
    ASSERT_LT(file.size(), 1100u);

    imaging::PixelBuffer screen(1024, 768), preview(320, 240);
    // Each area is left, top, width, height: a square centred in its buffer, with (1024 - 768) / 2
    // = 128 and (320 - 240) / 2 = 40 pixels free on the left.
    const imaging::DrawTarget targets[] = {{screen.View(), {128, 0, 768, 768}}, {preview.View(), {40, 0, 240, 240}}};
    long long peak = PeakHeapDuring([&] { imaging::DrawBmp(file.data(), file.size(), targets); });
    // A negative peak skips the limit, and the pixel checks below still run. The limit of 1 MB is
    // far below the whole bitmap, which would take 64 MB even at one byte a pixel.
    if (peak >= 0) {
        EXPECT_LT(peak, 1ll << 20) << "peak heap while drawing: " << peak << " bytes";
    }
    // The bottom 250 rows of the bitmap hold the runs: 23 screen rows, red
    // from the left edge for 255 of 8192 columns (24 screen columns).
    auto at = [&](int x, int y) { return screen.View().Row(y)[x] & 0xFFFFFF; };
    EXPECT_EQ(at(128, 767), red);
    // One screen pixel spans 8192 / 768 = 10.67 bitmap pixels. The centre of the one 22 steps in
    // and up lies at 22.5 * 10.67 = 240, inside both the 255 columns and the 250 rows.
    EXPECT_EQ(at(128 + 22, 767 - 22), red);
    // 24 steps in, the centre lies at 24.5 * 10.67 = 261, past the 255 red columns; the next check
    // does the same upwards, past the 250 rows.
    EXPECT_EQ(at(128 + 24, 767), black);
    EXPECT_EQ(at(128, 767 - 24), black);
    // Both targets are filled by the one DrawBmp call, so the preview's bottom left pixel must be
    // red as well.
    EXPECT_EQ(preview.View().Row(239)[40] & 0xFFFFFF, red);
}

}  // namespace
