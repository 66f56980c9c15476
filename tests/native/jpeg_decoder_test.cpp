/*
 * Checks reading a JPEG's size and drawing it stretched against results reached another way.
 * Full-size draws are held to libjpeg's own decode, and scaled ones to StretchNearest applied to a
 * full picture, so skipping and cropping rows must not change a pixel. The pictures are fixtures
 * or are encoded in the test, some with bytes cut or altered in memory. For failures, Outcome
 * turns the exception into text and JpegError builds the same text from a libjpeg code, so one
 * comparison covers both class and message.
 */
#include "codec_support.h"
#include "base/error.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/pixels.h"

#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

using namespace codec_test;
using base::Rect;
using imaging::PixelBuffer;

// The fixtures (see tests/data/codec/make_fixtures.py): 331 x 131 unless tiny.
const char* const photoFixtures[] = {
    "photo_420.jpg",
    "photo_422.jpg",
    "photo_440.jpg",
    "photo_444.jpg",
    "photo_411.jpg",
    "gray.jpg",
    "rgb.jpg",
    "restart.jpg",
    "arithmetic.jpg",
    "progressive_420.jpg",
    "progressive_gray.jpg",
    "progressive_coarse.jpg",
};
// Kept apart because they are not 331 x 131, and because FileCutAtAnyByteFailsAsTruncated draws
// them once for nearly every byte of their length.
const char* const tinyFixtures[] = {"tiny.jpg", "tiny_progressive.jpg"};

// Draws at the picture's own size, so the stretch maps each pixel to itself and leaves the plain
// decode. A file whose header is refused throws in ReadJpegSize, before a target is made.
PixelBuffer DrawWhole(const Bytes& data)
{
    imaging::PictureSize size = imaging::ReadJpegSize(data.data(), data.size());
    PixelBuffer picture(size.width, size.height);
    imaging::DrawJpegStretched(data.data(), data.size(), picture.View(), {0, 0, size.width, size.height});
    return picture;
}

using Cmyk = std::array<std::uint8_t, 4>;

// A 64 x 16 picture of four flat 16 x 16 patches, written as `stored`
// (CMYK or YCCK). At quality 100 without subsampling a flat block decodes
// to exactly the values it was made of.
Bytes CmykJpeg(const std::array<Cmyk, 4>& patches, J_COLOR_SPACE stored, bool adobeMarker)
{
    // One row is 4 patches x 16 pixels x 4 bytes = 256 bytes. The patches do not change downwards,
    // so the callback ignores the row number and copies this one.
    std::vector<std::uint8_t> row;
    for (const Cmyk& patch : patches)
        for (int x = 0; x < 16; ++x)
            row.insert(row.end(), patch.begin(), patch.end());
    const JpegOptions options{.quality = 100, .lumaH = 1, .lumaV = 1, .tune = [&](jpeg_compress_struct& info) {
                                  // Must come first: it sets sampling factors of its own (2 x 2
                                  // for Y and K in YCCK) and switches the Adobe marker on, and the
                                  // lines below override both.
                                  jpeg_set_colorspace(&info, stored);
                                  for (int c = 0; c < 4; ++c)
                                      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
                                  // Without this marker libjpeg takes four components for plain
                                  // CMYK, so a YCCK file needs it to be recognised.
                                  info.write_Adobe_marker = adobeMarker;
                              }};
    return EncodeJpeg(64, 16, JpegInput::cmyk, options,
                      [&](int, std::uint8_t* out) { std::copy(row.begin(), row.end(), out); });
}

// What a call raised: "EJPEG: JPEG-Fehlernr. 42", or "no error".
template <typename Call>
std::wstring Outcome(Call call)
{
    // Only base::Error becomes text. An exception of another type passes through and fails the
    // test instead of being compared.
    try {
        call();
        return L"no error";
    } catch (const base::Error& e) {
        return e.ClassName() + L": " + e.Message();
    }
}

// The codes are those of jerror.h. JWRN_JPEG_EOF is only a warning to libjpeg, but the tests
// expect it as an error like the rest.
std::wstring JpegError(int code)
{
    return L"EJPEG: " + base::Format(L"JPEG-Fehlernr. %d", code);
}

// Only the outcome counts; the pixels are dropped. The default rectangle fits the whole picture
// into the 8 x 8 target, while others can leave part or all of the picture outside it.
std::wstring DrawOutcome(const Bytes& data, Rect rect = {0, 0, 8, 8})
{
    PixelBuffer target(8, 8);
    return Outcome([&] { imaging::DrawJpegStretched(data.data(), data.size(), target.View(), rect); });
}

// Asks for the size alone, so a file with a whole header and damaged data passes here and fails in
// DrawOutcome.
std::wstring SizeOutcome(const Bytes& data)
{
    return Outcome([&] { imaging::ReadJpegSize(data.data(), data.size()); });
}

//--- Decoding ---------------------------------------------------------------

TEST(JpegDecoder, ReadsTheSizeFromTheHeader)
{
    for (const char* name : photoFixtures) {
        Bytes data = ReadFixture(name);
        imaging::PictureSize size = imaging::ReadJpegSize(data.data(), data.size());
        EXPECT_EQ(size.width, 331) << name;
        EXPECT_EQ(size.height, 131) << name;
    }
    // A second size shows that the values come from the file. Neither 19 nor 13 is a multiple of
    // 8, so a size padded to whole blocks would be noticed.
    Bytes tiny = ReadFixture("tiny.jpg");
    imaging::PictureSize size = imaging::ReadJpegSize(tiny.data(), tiny.size());
    EXPECT_EQ(size.width, 19);
    EXPECT_EQ(size.height, 13);
}

TEST(JpegDecoder, FullSizeDrawEqualsLibjpegsOwnDecode)
{
    // The scaled test below takes DrawWhole as its reference, so a decoding error common to full
    // and scaled draws of these fixtures shows up here and not there.
    for (const char* name : photoFixtures) {
        Bytes data = ReadFixture(name);
        EXPECT_EQ(FirstDifference(ReferenceDecode(data), DrawWhole(data)), "") << name;
    }
}

TEST(JpegDecoder, ScaledDrawEqualsStretchingTheFullDecode)
{
    // Target 160 x 100, pictures 331 x 131 (and a few small ones): the rows
    // cover cropped columns on either side, skipped rows (whole iMCU rows
    // among them), repeated rows and the clipping cases.
    const int w = 331, h = 131, big = 1 << 30;
    // The 50 x 7 rectangle takes about every 19th of 131 rows, so a whole 16-row iMCU row can fall
    // into a gap. The one of 2^30 starts 2^29 before the target: 2^29 * 331 / 2^30 is 165.5, so
    // every target column shows the middle of the picture, and the product is past 32 bits. {159,
    // 99, 3, 3} touches a single target pixel. The last two touch none, and the target must stay
    // as it was filled.
    const Rect rects[] = {
        {0, 0, w, h},
        {-100, -20, w, h},
        {0, 0, 160, 100},
        {10, 5, 50, 7},
        {-300, -100, 4 * w, 4 * h},
        {170 - 4 * w, 0, 4 * w, 2 * h},
        {20, -3 * h, 120, 7 * h},
        {-big / 2, -big / 2, big, big},
        {159, 99, 3, 3},
        {3, 2, 1, 1},
        {200, 200, 50, 50},
        {5, 5, 0, 40},
    };
    std::vector<std::pair<std::string, Bytes>> pictures;
    for (const char* name : photoFixtures)
        pictures.emplace_back(name, ReadFixture(name));
    for (const char* name : tinyFixtures)
        pictures.emplace_back(name, ReadFixture(name));
    // Brings the ink conversion into the scaled draws as well. At 64 x 16 it is also enlarged by
    // rectangles that show the photos at full size or smaller.
    pictures.emplace_back(
        "Adobe CMYK",
        CmykJpeg({{{0, 255, 255, 255}, {255, 0, 255, 200}, {9, 99, 199, 255}, {255, 255, 255, 0}}}, JCS_CMYK, true));

    for (const auto& [name, data] : pictures) {
        PixelBuffer full = DrawWhole(data);
        for (const Rect& rect : rects) {
            // Both targets start with the same fill, so a pixel written outside the rectangle
            // shows up as a difference, just like one missed inside it.
            PixelBuffer want = Filled(160, 100, untouched);
            imaging::StretchNearest(full.View(), want.View(), rect);
            PixelBuffer got = Filled(160, 100, untouched);
            imaging::DrawJpegStretched(data.data(), data.size(), got.View(), rect);
            EXPECT_EQ(FirstDifference(want, got), "") << name << " " << testing::PrintToString(rect);
        }
    }
}

TEST(JpegDecoder, ConvertsCmykAndYcckToRgb)
{
    // Adobe's files store the inks inverted (255: no ink); others plainly.
    struct Row {
        const char* label;
        J_COLOR_SPACE stored;
        bool adobe;
        std::array<Cmyk, 4> patches;
        std::array<std::uint32_t, 4> want;
    };
    // With inverted inks a channel is ink * black / 255: 200 * 128 / 255 is 100.4, hence 0x64. The
    // plain row stores the same grey as 255 - 200 = 55 and 255 - 128 = 127 and must reach the same
    // value. The YCCK patches have equal C, M and Y, so their chroma is neutral and the way
    // through YCC loses nothing.
    const Row rows[] = {
        {"Adobe CMYK",
         JCS_CMYK,
         true,
         {{{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 128, 255, 255}, {200, 200, 200, 128}}},
         {0xFFFFFF, 0x00FFFF, 0xFF80FF, 0x646464}},
        {"Adobe CMYK, black ink",
         JCS_CMYK,
         true,
         {{{255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}, {255, 255, 0, 255}}},
         {0x000000, 0x000000, 0x000000, 0xFFFF00}},
        {"plain CMYK",
         JCS_CMYK,
         false,
         {{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {55, 55, 55, 127}}},
         {0xFFFFFF, 0x00FFFF, 0x000000, 0x646464}},
        {"Adobe YCCK",
         JCS_YCCK,
         true,
         {{{255, 255, 255, 255}, {128, 128, 128, 255}, {255, 255, 255, 0}, {200, 200, 200, 128}}},
         {0xFFFFFF, 0x808080, 0x000000, 0x646464}},
    };
    for (const Row& r : rows) {
        PixelBuffer picture = DrawWhole(CmykJpeg(r.patches, r.stored, r.adobe));
        for (int patch = 0; patch < 4; ++patch) {
            // The corners of each patch are enough: a colour spilling over from a neighbour would
            // show at the edges first.
            for (int y : {0, 15}) {
                for (int x : {16 * patch, 16 * patch + 15}) {
                    // The expected colours are 0xRRGGBB, so the pixel's top byte is left out of
                    // the comparison.
                    std::uint32_t got = picture.View().Row(y)[x] & 0xFFFFFF;
                    EXPECT_EQ(got, r.want[patch])
                        << r.label << " patch " << patch << " at " << x << "," << y << std::hex << ": got " << got;
                }
            }
        }
    }
}

TEST(JpegDecoder, ShrunkDrawEqualsStretchingTheFullDecodeForEveryChromaLayout)
{
    // Shrinking by 2.5 or more skips rows. Vertical chroma factors of 3 and
    // 4 are upsampled without context rows, where libjpeg's skipping went
    // wrong (4:1:0 is luma 4 x 2: its chroma is upsampled by the generic
    // path too).
    struct Row {
        const char* label;
        int h, v, width, height, targetWidth, targetHeight;
    };
    // The factors h and v are those of luma. An iMCU row is 8 * v rows tall, so luma 1 x 4 has 32
    // rows in each, of which a shrink from 700 to 200 rows takes every third or fourth. From 4000
    // to 100 rows the step is 40, which passes over whole iMCU rows at each of the factors used
    // there.
    const Row rows[] = {
        {"4:1:0 photo on 1024 x 768", 4, 2, 2600, 1950, 1024, 768},
        {"4:2:0", 2, 2, 900, 700, 300, 200},
        {"4:4:0", 1, 2, 900, 700, 300, 200},
        {"4:1:1", 4, 1, 900, 700, 300, 200},
        {"luma 1 x 4", 1, 4, 900, 700, 300, 200},
        {"luma 2 x 4", 2, 4, 900, 700, 300, 200},
        {"luma 1 x 3", 1, 3, 900, 700, 300, 200},
        {"luma 2 x 3", 2, 3, 900, 700, 250, 170},
        {"luma 3 x 1", 3, 1, 900, 700, 250, 170},
        // Gaps of more than a slice of rows (skipped in several calls).
        {"4:4:4, tall, shrunk 40 times", 1, 1, 80, 4000, 80, 100},
        {"4:2:2, tall, shrunk 40 times", 2, 1, 80, 4000, 80, 100},
        {"4:2:0, tall, shrunk 40 times", 2, 2, 80, 4000, 80, 100},
    };
    for (const Row& r : rows) {
        Bytes data = EncodeJpeg(TestPhoto(r.width, r.height), {.lumaH = r.h, .lumaV = r.v});
        // Taken from libjpeg directly, as these pictures have no full-size comparison of their
        // own.
        PixelBuffer full = ReferenceDecode(data);
        const Rect rect{0, 0, r.targetWidth, r.targetHeight};
        PixelBuffer want = Filled(r.targetWidth, r.targetHeight, untouched);
        imaging::StretchNearest(full.View(), want.View(), rect);
        PixelBuffer got = Filled(r.targetWidth, r.targetHeight, untouched);
        imaging::DrawJpegStretched(data.data(), data.size(), got.View(), rect);
        EXPECT_EQ(FirstDifference(want, got), "") << r.label;
    }
}

//--- Failures ---------------------------------------------------------------

// A 16 x 16 grey progressive picture whose one scan (DC only) is repeated
// `scans` times: each repetition is a whole pass over the picture.
Bytes RepeatedScans(int scans)
{
    jpeg_scan_info dcOnly{};
    // The zeros left by the initialiser choose component 0 and coefficients 0 to 0 at full
    // precision. A band that ends before coefficient 63 is what makes libjpeg write a progressive
    // file.
    dcOnly.comps_in_scan = 1;
    const JpegOptions options{.quality = 75, .lumaH = 1, .lumaV = 1, .tune = [&](jpeg_compress_struct& info) {
                                  info.scan_info = &dcOnly;
                                  info.num_scans = 1;
                              }};
    const Bytes one = EncodeJpeg(16, 16, JpegInput::grey, options,
                                 [](int, std::uint8_t* row) { std::fill_n(row, 16, std::uint8_t{99}); });

    std::size_t scanAt = 2;  // the scan: from its header to the end marker
    // Starts behind the two-byte start marker and hops from segment to segment. The big-endian
    // length counts its own two bytes but not the marker, so length bytes 0, 67 mean a step of 69.
    // Searching for FF DA byte by byte could stop inside a table.
    while (scanAt + 1 < one.size() && !(one[scanAt] == 0xFF && one[scanAt + 1] == 0xDA))
        scanAt += 2 + (one[scanAt + 2] << 8 | one[scanAt + 3]);
    // Leaves out the end marker, which may stand only once, after the last copy. The Huffman
    // tables come before the scan header and stay in force, so the copies need none of their own.
    Bytes scan(one.begin() + scanAt, one.end() - 2);
    Bytes out(one.begin(), one.begin() + scanAt);
    for (int i = 0; i < scans; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(JpegDecoder, RefusesProgressiveFilesOfMoreThan500Scans)
{
    struct Row {
        int scans;
        std::wstring want;
    };
    // 500 and 501 lie on either side of the limit. The single scan shows that a picture with
    // nothing but DC values is accepted, so it is the number of scans that gets the others
    // refused.
    const Row rows[] = {{1, L"no error"},
                        {500, L"no error"},
                        {501, JpegError(JERR_BAD_PROGRESSION)},
                        {20000, JpegError(JERR_BAD_PROGRESSION)}};
    for (const Row& r : rows)
        EXPECT_EQ(DrawOutcome(RepeatedScans(r.scans)), r.want) << r.scans << " scans";
}

// A damaged progressive file (found by fuzzing) whose second component is
// sampled four times coarser across: libjpeg-turbo's skipping of its rows
// never returns, so its rows are read. The drawing ends, whatever it finds.
TEST(JpegDecoder, ACoarselySampledDamagedFileEnds)
{
    const Bytes data = ReadFixture("skip_endless.jpg");
    // The second rectangle begins 40 of its 60 rows above the target, so about two thirds of the
    // picture must be passed over before the first row drawn.
    for (Rect rect : {Rect{0, 0, 8, 8}, Rect{0, -40, 8, 60}}) {
        std::wstring outcome;
        const double seconds = ProcessorSecondsOf([&] { outcome = DrawOutcome(data, rect); });
        // Damaged data may draw or fail, so the outcome only goes into the message and the time
        // alone is checked.
        EXPECT_LT(seconds, 5.0) << "top " << rect.top << ": " << testing::PrintToString(outcome);
    }
}

TEST(JpegDecoder, EveryLibjpegFailureIsAnEjpegErrorWithItsCode)
{
    Bytes photo = ReadFixture("photo_420.jpg");
    Bytes progressive = ReadFixture("progressive_420.jpg");
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(1234);
    Bytes noise(1000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    noise[0] = 0x12;  // not the start of a JPEG, whatever the seed gives

    const std::wstring ok = L"no error";
    struct Row {
        const char* label;
        Bytes data;
        // The two differ where the header is whole and the trouble lies in the data behind it.
        std::wstring size, draw;
        Rect rect = {0, 0, 8, 8};
    };
    // 60000 is below libjpeg's own bound of 65500 a side, so it takes a limit on the pixel count
    // to refuse that file, and the product is past a signed 32-bit int. 16384 x 16384 is exactly
    // 2^28 and still allowed; its draw then fails for want of data. The 768 MB are 256 million
    // pixels x 1.5 coefficients (4:2:0) x 2 bytes.
    const Row rows[] = {
        {"empty", {}, JpegError(JERR_INPUT_EMPTY), JpegError(JERR_INPUT_EMPTY)},
        {"random bytes", noise, JpegError(JERR_NO_SOI), JpegError(JERR_NO_SOI)},
        {"start marker only", {0xFF, 0xD8}, JpegError(JWRN_JPEG_EOF), JpegError(JWRN_JPEG_EOF)},
        {"no picture", {0xFF, 0xD8, 0xFF, 0xD9}, JpegError(JERR_NO_IMAGE), JpegError(JERR_NO_IMAGE)},
        {"cut in half", Bytes(photo.begin(), photo.begin() + photo.size() / 2), ok, JpegError(JWRN_JPEG_EOF)},
        {"end marker missing", Bytes(photo.begin(), photo.end() - 2), ok, JpegError(JWRN_JPEG_EOF)},
        // The damage lies below what is drawn, or nothing is drawn: still a broken file.
        {"cut, only the top drawn",
         Bytes(photo.begin(), photo.end() - 500),
         ok,
         JpegError(JWRN_JPEG_EOF),
         {0, 0, 331, 131}},
        {"cut, nothing drawn", Bytes(photo.begin(), photo.end() - 500), ok, JpegError(JWRN_JPEG_EOF), {50, 50, 9, 9}},
        {"claims 60000 x 60000", ClaimingSize(photo, 60000, 60000), JpegError(JERR_IMAGE_TOO_BIG),
         JpegError(JERR_IMAGE_TOO_BIG)},
        {"claims 2^28 pixels", ClaimingSize(photo, 16384, 16384), ok, JpegError(JWRN_JPEG_EOF)},
        {"claims 2^28 + 1 pixels", ClaimingSize(photo, 16385, 16384), JpegError(JERR_IMAGE_TOO_BIG),
         JpegError(JERR_IMAGE_TOO_BIG)},
        // Within the pixel limit, but its coefficients would need 768 MB.
        {"progressive 16000 x 16000", ClaimingSize(progressive, 16000, 16000), ok, JpegError(JERR_NO_BACKING_STORE)},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SizeOutcome(r.data), r.size) << r.label;
        EXPECT_EQ(DrawOutcome(r.data, r.rect), r.draw) << r.label;
    }
}

TEST(JpegDecoder, FileCutAtAnyByteFailsAsTruncated)
{
    for (const char* name : tinyFixtures) {
        Bytes data = ReadFixture(name);
        // Gathers every wrong cut, so one run lists them all in a single failure.
        std::wostringstream failures;
        // Starts at 1, since an empty input has an error code of its own, and stops short of the
        // whole file, which is valid. The last cut lacks just one byte of the end marker.
        for (std::size_t length = 1; length < data.size(); ++length) {
            std::wstring got = DrawOutcome(Bytes(data.begin(), data.begin() + length));
            if (got != JpegError(JWRN_JPEG_EOF)) failures << L"cut at " << length << L": " << got << L"\n";
        }
        EXPECT_EQ(failures.str(), L"") << name;
    }
}

}  // namespace
