#include "win/error.h"
#include "win/jpeg_decoder.h"
#include "win/pixels.h"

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

using win::PixelBuffer;
using win::StretchRect;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t untouched = 0xDEADBEEF;

// The fixtures (see tests/data/codec/make_fixtures.py): 331 x 131 unless tiny.
const char* const photoFixtures[] = {
    "photo_420.jpg", "photo_422.jpg", "photo_440.jpg",      "photo_444.jpg",        "photo_411.jpg",
    "gray.jpg",      "rgb.jpg",       "restart.jpg",        "arithmetic.jpg",       "progressive_420.jpg",
    "progressive_gray.jpg", "progressive_coarse.jpg",
};
const char* const tinyFixtures[] = {"tiny.jpg", "tiny_progressive.jpg"};

Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(TEST_DATA_DIR) + "/codec/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "fixture " << name << " missing";
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::string Describe(const StretchRect& r)
{
    std::ostringstream out;
    out << "rect {" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << "}";
    return out.str();
}

PixelBuffer Filled(int width, int height, std::uint32_t colour)
{
    PixelBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(buffer.View().Row(y), width, colour);
    return buffer;
}

// "" when both hold the same pixels, else the first difference. Only the
// colour counts, except where `want` was left untouched: there `got` must
// be untouched too.
std::string FirstDifference(const PixelBuffer& want, const PixelBuffer& got)
{
    if (want.Width() != got.Width() || want.Height() != got.Height()) return "sizes differ";
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            std::uint32_t w = want.View().Row(y)[x];
            std::uint32_t g = got.View().Row(y)[x];
            bool same = (w == untouched) ? g == untouched : ((w ^ g) & 0xFFFFFF) == 0;
            if (!same) {
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d want %08X got %08X", x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(g));
                return text;
            }
        }
    }
    return "";
}

// libjpeg's own decode with its default settings (RGB or grey out).
// Fixtures are known good: libjpeg's default error handler may end the
// program on them.
PixelBuffer ReferenceDecode(const Bytes& data)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    PixelBuffer picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<JSAMPLE> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        std::uint32_t* out = picture.View().Row(static_cast<int>(info.output_scanline));
        JSAMPROW rowPointer = row.data();
        jpeg_read_scanlines(&info, &rowPointer, 1);
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            const JSAMPLE* p = &row[x * info.output_components];
            out[x] = info.output_components == 1 ? win::Bgr(p[0], p[0], p[0]) : win::Bgr(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

PixelBuffer DrawWhole(const Bytes& data)
{
    win::PictureSize size = win::ReadJpegSize(data.data(), data.size());
    PixelBuffer picture(size.width, size.height);
    win::DrawJpegStretched(data.data(), data.size(), picture.View(), {0, 0, size.width, size.height});
    return picture;
}

using Cmyk = std::array<std::uint8_t, 4>;

// A 64 x 16 picture of four flat 16 x 16 patches, written as `stored`
// (CMYK or YCCK). At quality 100 without subsampling a flat block decodes
// to exactly the values it was made of.
Bytes CmykJpeg(const std::array<Cmyk, 4>& patches, J_COLOR_SPACE stored, bool adobeMarker)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 64;
    info.image_height = 16;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    for (int c = 0; c < 4; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobeMarker;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    for (const Cmyk& patch : patches)
        for (int x = 0; x < 16; ++x)
            row.insert(row.end(), patch.begin(), patch.end());
    for (int y = 0; y < 16; ++y) {
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A copy of `jpeg` whose frame header claims the given size, cut right
// after the scan header: whatever follows is never needed.
Bytes ClaimingSize(const Bytes& jpeg, int width, int height)
{
    Bytes out = jpeg;
    for (std::size_t at = 2; at + 4 <= out.size();) {
        std::uint8_t marker = out[at + 1];
        std::size_t length = out[at + 2] << 8 | out[at + 3];
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            out[at + 5] = static_cast<std::uint8_t>(height >> 8);
            out[at + 6] = static_cast<std::uint8_t>(height);
            out[at + 7] = static_cast<std::uint8_t>(width >> 8);
            out[at + 8] = static_cast<std::uint8_t>(width);
        }
        if (marker == 0xDA) {
            out.resize(at + 2 + length);
            return out;
        }
        at += 2 + length;
    }
    ADD_FAILURE() << "no scan header found";
    return out;
}

// What a call raised: "EJPEG: JPEG-Fehlernr. 42", or "no error".
template <typename Call>
std::wstring Outcome(Call call)
{
    try {
        call();
        return L"no error";
    } catch (const win::Error& e) {
        return e.ClassName() + L": " + e.Message();
    }
}

std::wstring JpegError(int code)
{
    return L"EJPEG: " + win::Format(L"JPEG-Fehlernr. %d", code);
}

std::wstring DrawOutcome(const Bytes& data, StretchRect rect = {0, 0, 8, 8})
{
    PixelBuffer target(8, 8);
    return Outcome([&] { win::DrawJpegStretched(data.data(), data.size(), target.View(), rect); });
}

std::wstring SizeOutcome(const Bytes& data)
{
    return Outcome([&] { win::ReadJpegSize(data.data(), data.size()); });
}

//--- Decoding ---------------------------------------------------------------

TEST(JpegDecoder, ReadsTheSizeFromTheHeader)
{
    for (const char* name : photoFixtures) {
        Bytes data = ReadFixture(name);
        win::PictureSize size = win::ReadJpegSize(data.data(), data.size());
        EXPECT_EQ(size.width, 331) << name;
        EXPECT_EQ(size.height, 131) << name;
    }
    Bytes tiny = ReadFixture("tiny.jpg");
    win::PictureSize size = win::ReadJpegSize(tiny.data(), tiny.size());
    EXPECT_EQ(size.width, 19);
    EXPECT_EQ(size.height, 13);
}

TEST(JpegDecoder, FullSizeDrawEqualsLibjpegsOwnDecode)
{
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
    const StretchRect rects[] = {
        {0, 0, w, h},             {-100, -20, w, h},   {0, 0, 160, 100},       {10, 5, 50, 7},
        {-300, -100, 4 * w, 4 * h}, {170 - 4 * w, 0, 4 * w, 2 * h},             {20, -3 * h, 120, 7 * h},
        {-big / 2, -big / 2, big, big},               {159, 99, 3, 3},        {3, 2, 1, 1},
        {200, 200, 50, 50},       {5, 5, 0, 40},
    };
    std::vector<std::pair<std::string, Bytes>> pictures;
    for (const char* name : photoFixtures)
        pictures.emplace_back(name, ReadFixture(name));
    for (const char* name : tinyFixtures)
        pictures.emplace_back(name, ReadFixture(name));
    pictures.emplace_back("Adobe CMYK", CmykJpeg({{{0, 255, 255, 255}, {255, 0, 255, 200}, {9, 99, 199, 255}, {255, 255, 255, 0}}},
                                                 JCS_CMYK, true));

    for (const auto& [name, data] : pictures) {
        PixelBuffer full = DrawWhole(data);
        for (const StretchRect& rect : rects) {
            PixelBuffer want = Filled(160, 100, untouched);
            win::StretchNearest(full.View(), want.View(), rect);
            PixelBuffer got = Filled(160, 100, untouched);
            win::DrawJpegStretched(data.data(), data.size(), got.View(), rect);
            EXPECT_EQ(FirstDifference(want, got), "") << name << " " << Describe(rect);
        }
    }
}

TEST(JpegDecoder, ConvertsCmykAndYcckToRgb)
{
    // Adobe's files store the inks inverted (255: no ink); others plainly.
    struct Row { const char* label; J_COLOR_SPACE stored; bool adobe; std::array<Cmyk, 4> patches; std::array<std::uint32_t, 4> want; };
    const Row rows[] = {
        {"Adobe CMYK", JCS_CMYK, true,
         {{{255, 255, 255, 255}, {0, 255, 255, 255}, {255, 128, 255, 255}, {200, 200, 200, 128}}},
         {0xFFFFFF, 0x00FFFF, 0xFF80FF, 0x646464}},
        {"Adobe CMYK, black ink", JCS_CMYK, true,
         {{{255, 255, 255, 0}, {0, 0, 0, 255}, {0, 0, 0, 0}, {255, 255, 0, 255}}},
         {0x000000, 0x000000, 0x000000, 0xFFFF00}},
        {"plain CMYK", JCS_CMYK, false,
         {{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {55, 55, 55, 127}}},
         {0xFFFFFF, 0x00FFFF, 0x000000, 0x646464}},
        {"Adobe YCCK", JCS_YCCK, true,
         {{{255, 255, 255, 255}, {128, 128, 128, 255}, {255, 255, 255, 0}, {200, 200, 200, 128}}},
         {0xFFFFFF, 0x808080, 0x000000, 0x646464}},
    };
    for (const Row& r : rows) {
        PixelBuffer picture = DrawWhole(CmykJpeg(r.patches, r.stored, r.adobe));
        for (int patch = 0; patch < 4; ++patch) {
            for (int y : {0, 15}) {
                for (int x : {16 * patch, 16 * patch + 15}) {
                    std::uint32_t got = picture.View().Row(y)[x] & 0xFFFFFF;
                    EXPECT_EQ(got, r.want[patch]) << r.label << " patch " << patch << " at " << x << "," << y
                                                  << std::hex << ": got " << got;
                }
            }
        }
    }
}

//--- Failures ---------------------------------------------------------------

TEST(JpegDecoder, EveryLibjpegFailureIsAnEjpegErrorWithItsCode)
{
    Bytes photo = ReadFixture("photo_420.jpg");
    Bytes progressive = ReadFixture("progressive_420.jpg");
    std::mt19937 random(1234);
    Bytes noise(1000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    noise[0] = 0x12;  // not the start of a JPEG, whatever the seed gives

    const std::wstring ok = L"no error";
    struct Row { const char* label; Bytes data; std::wstring size, draw; StretchRect rect = {0, 0, 8, 8}; };
    const Row rows[] = {
        {"empty", {}, JpegError(JERR_INPUT_EMPTY), JpegError(JERR_INPUT_EMPTY)},
        {"random bytes", noise, JpegError(JERR_NO_SOI), JpegError(JERR_NO_SOI)},
        {"start marker only", {0xFF, 0xD8}, JpegError(JWRN_JPEG_EOF), JpegError(JWRN_JPEG_EOF)},
        {"no picture", {0xFF, 0xD8, 0xFF, 0xD9}, JpegError(JERR_NO_IMAGE), JpegError(JERR_NO_IMAGE)},
        {"cut in half", Bytes(photo.begin(), photo.begin() + photo.size() / 2), ok, JpegError(JWRN_JPEG_EOF)},
        {"end marker missing", Bytes(photo.begin(), photo.end() - 2), ok, JpegError(JWRN_JPEG_EOF)},
        // The damage lies below what is drawn, or nothing is drawn: still a broken file.
        {"cut, only the top drawn", Bytes(photo.begin(), photo.end() - 500), ok, JpegError(JWRN_JPEG_EOF),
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
        std::wostringstream failures;
        for (std::size_t length = 1; length < data.size(); ++length) {
            std::wstring got = DrawOutcome(Bytes(data.begin(), data.begin() + length));
            if (got != JpegError(JWRN_JPEG_EOF)) failures << L"cut at " << length << L": " << got << L"\n";
        }
        EXPECT_EQ(failures.str(), L"") << name;
    }
}

}  // namespace
