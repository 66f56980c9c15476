/*
 * Checks how pictures get from a file or a resource into an imaging::Picture, and from there onto
 * a bitmap. The file tests write their input into the fixture's temporary folder, load it by path
 * through win::LoadPictureFile, and compare sizes, pixels or the message of the base::Error
 * raised. Loading and drawing can fail separately: a bad name or header stops the load, while JPEG
 * data that ends too early shows up only when StretchDraw needs it.
 */
#include "win/picture_file.h"
#include "win/bitmap.h"
#include "base/error.h"

#include "registry_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/win_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

using test_support::BuiltInPictureBytes;
using test_support::TempFolder;

// gtest makes a new fixture object for each test, so no two tests share a TempFolder object.
class PictureLoadingTest : public testing::Test {
protected:
    PictureLoadingTest() : folder_(L"velanto-picture-test") {}

    std::wstring Write(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
    {
        return folder_.Write(name, bytes);
    }

    // A 2 x 2 bottom-up 24-bit bitmap: blue, green / red, white (top row first).
    static std::vector<std::uint8_t> SmallBitmap()
    {
        imaging::PixelBuffer picture(2, 2);
        picture.View().Row(0)[0] = imaging::Bgr(0, 0, 255);
        picture.View().Row(0)[1] = imaging::Bgr(0, 255, 0);
        picture.View().Row(1)[0] = imaging::Bgr(255, 0, 0);
        picture.View().Row(1)[1] = imaging::Bgr(255, 255, 255);
        return test_support::Bmp24(picture);
    }

    TempFolder folder_;
};

// Gives the error text, or "<no error>" when the load succeeds; only a failure requires the holder
// to be empty. The check has to be an EXPECT, because gtest's ASSERT macros need a function that
// returns void.
std::wstring LoadError(const std::wstring& path)
{
    imaging::Picture holder;
    std::wstring message = ErrorMessageOf([&] { win::LoadPictureFile(path, holder); });
    if (message != L"<no error>") {
        EXPECT_TRUE(holder.Empty()) << "a failed load leaves no picture";
    }
    return message;
}

// Callers pass libjpeg's own constants, so the expected number follows the headers the test is
// built with.
std::wstring JpegError(int code)
{
    return L"JPEG-Fehlernr. " + std::to_wstring(code);
}

TEST_F(PictureLoadingTest, BadFilesGiveTheirMessages)
{
    std::vector<std::uint8_t> random(5000);
    std::uint32_t seed = 12345;
    // A fixed seed gives the same bytes on every run, and the unsigned arithmetic wraps modulo
    // 2^32. The first step gives 3554416254; shifted right by 16 that is 54236, whose low byte is
    // 0xDC. A JPEG must start with 0xFF 0xD8, hence the missing-SOI error expected below.
    for (auto& b : random)
        b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<std::uint8_t> brokenBmp = SmallBitmap();
    // The file header takes bytes 0 to 13, so this is the low byte of the info header's size
    // field.
    brokenBmp[14] = 99;  // an info header size no bitmap has

    std::wstring directory = folder_.MakeFolder(L"folder.jpg");
    std::wstring plainDirectory = folder_.MakeFolder(L"Bilder");
    std::wstring missing = folder_.File(L"missing.jpg");

    struct Row {
        const char* label;
        std::wstring path;
        std::wstring message;
    };
    // The messages pin down which check wins. A folder cannot be opened, with or without an
    // extension, while an empty path or a plain file without one is refused for its extension,
    // shown as a bare dot. The extension is quoted in the case it was written in. "plain" holds a
    // valid bitmap and is refused all the same.
    const Row rows[] = {
        {"missing file", missing, L"Datei " + missing + L" kann nicht ge\u00f6ffnet werden"},
        {"empty path", L"", L"Unbekannte Bilddateierweiterung (.)"},
        {"directory", directory, L"Datei " + directory + L" kann nicht ge\u00f6ffnet werden"},
        {"directory without a dot", plainDirectory, L"Datei " + plainDirectory + L" kann nicht ge\u00f6ffnet werden"},
        {"zero-byte jpg", Write(L"empty.jpg", {}), JpegError(JERR_INPUT_EMPTY)},
        {"zero-byte bmp", Write(L"empty.bmp", {}), L"Bitmap ist ung\u00fcltig"},
        {"random bytes", Write(L"noise.jpg", random), JpegError(JERR_NO_SOI)},
        {"broken bmp header", Write(L"broken.BMP", brokenBmp), L"Bitmap ist ung\u00fcltig"},
        {"gif", Write(L"anim.gif", {'G', 'I', 'F', '8', '9', 'a'}), L"Unbekannte Bilddateierweiterung (.gif)"},
        {"icon", Write(L"a.Ico", {0, 0, 1, 0}), L"Unbekannte Bilddateierweiterung (.Ico)"},
        {"no extension", Write(L"plain", SmallBitmap()), L"Unbekannte Bilddateierweiterung (.)"},
        {"60000 x 60000", Write(L"huge.jpg", test_support::ClaimingSize(BuiltInPictureBytes(), 60000, 60000)),
         JpegError(JERR_IMAGE_TOO_BIG)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LoadError(row.path), row.message) << row.label;
}

TEST_F(PictureLoadingTest, ATruncatedJpegFailsWhenDrawn)
{
    // The first half keeps the JPEG's headers, so the load succeeds and the width is known,
    // although the image data is incomplete.
    std::vector<std::uint8_t> jpeg = BuiltInPictureBytes();
    jpeg.resize(jpeg.size() / 2);
    imaging::Picture holder;
    win::LoadPictureFile(Write(L"half.jpg", jpeg), holder);
    EXPECT_EQ(holder.Width(), 1024);
    win::Bitmap target(64, 48);
    // In libjpeg a premature end of data is a warning, after which decoding can go on; here it
    // must reach the caller as an error.
    EXPECT_EQ(ErrorMessageOf([&] { holder.StretchDraw(target.Pixels(), {0, 0, 64, 48}); }), JpegError(JWRN_JPEG_EOF));
}

// A file is read in pieces of at most 1 MB, and whether to go on is asked
// before each call that may wait on storage: finding the file, opening it,
// asking its size and reading each piece. The loading of a file on slow
// storage can be called off.
TEST_F(PictureLoadingTest, ReadingAsksBeforeEachMegabyte)
{
    std::vector<std::uint8_t> large = SmallBitmap();
    // The zeros follow the pixel data, so the picture stays 2 x 2 while the file needs four reads:
    // three full pieces and one of 10 bytes.
    large.resize(3 * base::readChunk + 10, 0);
    const std::wstring path = Write(L"large.bmp", large);

    int questions = 0;
    imaging::Picture holder;
    // The answer is always yes; the callback just counts. Finding, opening and asking the size
    // make 3 questions, the pieces 4 more.
    win::LoadPictureFile(path, holder, [&] { return ++questions > 0; });
    EXPECT_EQ(questions, 3 + 4);
    EXPECT_EQ(holder.Width(), 2);

    questions = 0;
    // Questions 1 to 3 come before any data and the 4th allows the first piece, so the no to the
    // 5th ends the load with base::Stopped.
    EXPECT_THROW(win::LoadPictureFile(path, holder, [&] { return ++questions < 5; }), base::Stopped);
    EXPECT_EQ(questions, 5) << "stopped before the second piece";
}

TEST_F(PictureLoadingTest, ExtensionChoosesTheDecoder)
{
    std::vector<std::uint8_t> jpeg = BuiltInPictureBytes();
    for (const wchar_t* name : {L"a.jpg", L"b.JPG", L"c.Jpg", L"d.jpeg", L"e.JPE"}) {
        imaging::Picture holder;
        win::LoadPictureFile(Write(name, jpeg), holder);
        EXPECT_EQ(holder.Width(), 1024) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(holder.Height(), 768) << testing::PrintToString(std::wstring(name));
    }
    // A JPEG named .bmp goes to the bitmap reader, which refuses it.
    EXPECT_EQ(LoadError(Write(L"photo.bmp", jpeg)), L"Bitmap ist ung\u00fcltig");
}

TEST_F(PictureLoadingTest, BitmapIsDrawnStretched)
{
    imaging::Picture holder;
    win::LoadPictureFile(Write(L"small.bmp", SmallBitmap()), holder);
    ASSERT_EQ(holder.Width(), 2);
    win::Bitmap target(4, 4);
    holder.StretchDraw(target.Pixels(), {0, 0, 4, 4});
    imaging::PixelView pixels = target.Pixels();
    struct Row {
        int x, y;
        std::uint32_t colour;
    };
    // Doubling the size turns each source pixel into a 2 x 2 block, so halving a target position
    // gives its source: (3, 1) comes from (1, 0), which is green. The points cover all four
    // blocks, so swapped rows or columns would show.
    const Row rows[] = {{0, 0, 0x0000FF}, {3, 1, 0x00FF00}, {1, 2, 0xFF0000}, {3, 3, 0xFFFFFF}};
    // The mask drops the top byte of the 32-bit pixel, which is not part of the colour.
    for (const Row& row : rows)
        EXPECT_EQ(pixels.Row(row.y)[row.x] & 0xFFFFFF, row.colour) << row.x << "," << row.y;
}

TEST_F(PictureLoadingTest, DefaultPictureIsTheBuiltInOne)
{
    imaging::Picture holder;
    win::LoadPictureResource(L"VELANTO", holder);
    EXPECT_EQ(holder.Width(), 1024);
    EXPECT_EQ(holder.Height(), 768);
    win::Bitmap target(1024, 768);
    // The target has the picture's own size, so nothing is scaled.
    holder.StretchDraw(target.Pixels(), {0, 0, 1024, 768});
    imaging::PixelView pixels = target.Pixels();
    EXPECT_NE(pixels.Row(100)[100] & 0xFFFFFF, 0u) << "the picture is drawn, not left black";
}

}  // namespace
