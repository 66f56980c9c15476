// The picture holder as the saver and the settings preview use it: loading
// reads headers only, one drawing fills several targets, a drawing can be
// called off between slices, and pictures stand upright.

#include "codec_support.h"
#include "base/error.h"
#include "imaging/exif.h"
#include "imaging/picture.h"

#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace {

using namespace codec_test;
using base::Rect;
using imaging::DrawTarget;
using imaging::Orientation;
using imaging::PixelBuffer;

// The flag picks the loader in Loaded, so it has to match the format of the data.
struct Sample {
    const char* label;
    bool jpeg;
    Bytes data;
};

imaging::Picture Loaded(const Sample& sample)
{
    imaging::Picture picture;
    if (sample.jpeg)
        picture.LoadJpegData(sample.data);
    else
        picture.LoadBitmapData(sample.data);
    return picture;
}

// An RLE8 bitmap of `width` x `height` whose rows are runs of palette
// colours 1 to 3, with a move (leaving black) in every fifth row.
Bytes RleSample(int width, int height)
{
    Bytes data;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            // Runs are 1 to 23 pixels long, so a length fits its byte, and are cut at the right
            // edge. In row 0 the first run is 1 pixel of colour 1 and the next, at x = 1, is 1 + 7
            // = 8 pixels of colour 2.
            int run = std::min(width - x, 1 + (x * 7 + y * 3) % 23);
            data.insert(data.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(1 + (x + y) % 3)});
            x += run;
            // The bytes 0, 2, 3, 0 move 3 pixels right and no row on. The guard keeps the move
            // inside the row: from x = width - 5 at the furthest it ends at width - 2, leaving
            // room for another run.
            if (y % 5 == 2 && x < width - 4) {
                data.insert(data.end(), {0, 2, 3, 0});
                x += 3;
            }
        }
        // 0, 0 ends a row and 0, 1 ends the bitmap. The second pair comes last, which lets the
        // test of damaged data drop it by cutting two bytes.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return Rle8Bmp(width, height, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, data);
}

std::vector<Sample> Samples()
{
    // Neither side is a multiple of 4 or 8: a 24-bit row of 993 bytes needs padding to 996, and
    // the last JPEG blocks are only partly filled by the picture.
    PixelBuffer photo = TestPhoto(331, 131);
    return {
        {"baseline 4:2:0", true, ReadFixture("photo_420.jpg")},
        {"progressive", true, ReadFixture("progressive_420.jpg")},
        {"rotated 90 by EXIF", true, WithExif(EncodeJpeg(photo), OrientationTiff(6, true))},
        {"mirrored by EXIF", true, WithExif(EncodeJpeg(photo), OrientationTiff(2, false))},
        {"24-bit bitmap", false, Bmp24(photo)},
        {"RLE8 bitmap", false, RleSample(331, 131)},
    };
}

TEST(Picture, OneDrawingIntoSeveralTargetsGivesEachWhatItGetsAlone)
{
    // Three monitors' staged pictures of different sizes: fitted, enlarged
    // and cut on all sides, shrunk into a corner.
    struct Place {
        int width, height;
        Rect rect;
    };
    // The second place shows columns 150 to 269 and rows 40 to 129 of a 400 x 300 drawing. The
    // third is 41 wide from x = 30 in a target 50 wide, so only its first 20 columns land.
    const Place places[] = {{160, 100, {0, 0, 160, 100}}, {120, 90, {-150, -40, 400, 300}}, {50, 70, {30, 50, 41, 17}}};

    for (const Sample& sample : Samples()) {
        imaging::Picture picture = Loaded(sample);
        std::vector<PixelBuffer> together, alone;
        std::vector<DrawTarget> targets;
        for (const Place& p : places) {
            together.push_back(Filled(p.width, p.height, untouched));
            alone.push_back(Filled(p.width, p.height, untouched));
        }
        // Views are taken only after the vectors have stopped growing, as a reallocation would
        // move the buffers they refer to.
        for (std::size_t i = 0; i < together.size(); ++i)
            targets.push_back({together[i].View(), places[i].rect});
        picture.StretchDraw(targets);
        for (std::size_t i = 0; i < alone.size(); ++i) {
            picture.StretchDraw(alone[i].View(), places[i].rect);
            // Both buffers began with the same filling, so the comparison also covers the pixels
            // around the rectangle.
            EXPECT_EQ(FirstDifference(alone[i], together[i]), "")
                << sample.label << ", target " << i << " " << testing::PrintToString(places[i].rect);
        }
    }
}

TEST(Picture, KeepGoingIsAskedBetweenSlicesAndCanStopTheDrawing)
{
    PixelBuffer photo = TestPhoto(640, 480);
    const Sample samples[] = {
        {"baseline", true, EncodeJpeg(photo)},
        {"progressive", true, EncodeJpeg(photo, {.progressive = true})},
        {"rotated 270", true, WithExif(EncodeJpeg(photo), OrientationTiff(8, false))},
        {"24-bit bitmap", false, Bmp24(photo)},
        {"RLE8 bitmap", false, RleSample(640, 480)},
    };
    for (const Sample& sample : samples) {
        imaging::Picture picture = Loaded(sample);
        const Rect rect{0, 0, 640, 480};

        int calls = 0;
        PixelBuffer whole = Filled(640, 480, untouched);
        // This question counts and answers yes, so the picture is finished and can serve as the
        // reference for the drawing after the stops.
        picture.StretchDraw(std::vector<DrawTarget>{{whole.View(), rect}}, [&] { return ++calls > 0; });
        // 480 rows at one question per 32 rows make 15, the fewest accepted.
        EXPECT_GE(calls, 480 / 32) << sample.label << ": asked " << calls << " times";

        // 1 refuses at the very first question; 3 lets the drawing go on twice (1 < 3, 2 < 3) and
        // refuses at the third.
        for (int stopAt : {1, 3}) {
            PixelBuffer target = Filled(640, 480, untouched);
            int asked = 0;
            // Starts as false, so a drawing that never asks fails the check below as well.
            bool untouchedAtFirstCall = false;
            try {
                picture.StretchDraw(std::vector<DrawTarget>{{target.View(), rect}}, [&] {
                    // Bitmaps are drawn bottom-up, JPEGs top-down: a corner is left either way.
                    if (++asked == 1)
                        untouchedAtFirstCall =
                            target.View().Row(0)[0] == untouched || target.View().Row(479)[639] == untouched;
                    return asked < stopAt;
                });
                // Reached only if the drawing returns normally in spite of the refusal.
                ADD_FAILURE() << sample.label << ": not stopped at call " << stopAt;
            } catch (const base::Stopped&) {
                EXPECT_EQ(asked, stopAt) << sample.label << ": asked again after the answer no";
            }
            EXPECT_TRUE(untouchedAtFirstCall) << sample.label << ": the whole picture was drawn before the first call";
        }
        // Stopping leaves nothing behind: the picture draws in full again.
        PixelBuffer again = Filled(640, 480, untouched);
        // The same picture object is used after two stopped drawings, this time through the
        // overload without a question.
        picture.StretchDraw(again.View(), rect);
        EXPECT_EQ(FirstDifference(whole, again), "") << sample.label;
    }
}

// A question that fails while libjpeg reads the scans counts as no, and
// nothing unwinds through libjpeg.
TEST(Picture, AFailingQuestionStopsTheDrawing)
{
    imaging::Picture picture;
    picture.LoadJpegData(EncodeJpeg(TestPhoto(640, 480), {.progressive = true}));
    PixelBuffer target = Filled(64, 48, untouched);
    // The question throws a std::runtime_error but base::Stopped is expected: the original
    // exception coming through would fail the test.
    EXPECT_THROW(picture.StretchDraw(std::vector<DrawTarget>{{target.View(), {0, 0, 64, 48}}},
                                     []() -> bool { throw std::runtime_error("no answer"); }),
                 base::Stopped);
}

TEST(Picture, ProgressiveScansAreReadBetweenQuestions)
{
    // A progressive file is read in full (every scan) before its first
    // row: the question must already be asked then.
    Bytes data = EncodeJpeg(TestPhoto(1200, 900), {.progressive = true});
    imaging::Picture picture;
    picture.LoadJpegData(data);
    // With a target of only 3 rows, few questions can come from drawing rows, so the count below
    // rests on the reading of the scans.
    PixelBuffer target = Filled(4, 3, untouched);
    int callsBeforeFirstRow = 0;
    bool rowSeen = false;
    picture.StretchDraw(std::vector<DrawTarget>{{target.View(), {0, 0, 4, 3}}}, [&] {
        // Once the top left pixel has changed, rowSeen stays true and counting ends. JPEGs are
        // drawn from the top, so that pixel belongs to the first row drawn.
        rowSeen = rowSeen || target.View().Row(0)[0] != untouched;
        if (!rowSeen) ++callsBeforeFirstRow;
        return true;
    });
    EXPECT_GE(callsBeforeFirstRow, 10) << "calls while the scans were read: " << callsBeforeFirstRow;
}

TEST(Picture, DamagedDataFailWhenDrawnAndHeadersWhenLoaded)
{
    Bytes rle = RleSample(40, 30);
    Bytes rleCut(rle.begin(), rle.end() - 2);  // without the end-of-bitmap mark
    Bytes jpeg = ReadFixture("photo_420.jpg");
    struct Row {
        const char* label;
        bool jpeg;
        Bytes data;
        // The messages expected from loading and from drawing; "-" stands for a drawing that is
        // not tried because loading failed.
        std::wstring load, draw;
    };
    const std::wstring invalid = L"Bitmap ist ung\u00fcltig", ok = L"ok";
    // Built from libjpeg's own constant for a premature end of the data, so the text follows the
    // number in the header compiled against.
    const std::wstring truncated = L"JPEG-Fehlernr. " + std::to_wstring(JWRN_JPEG_EOF);
    // A bitmap's file header and BITMAPINFOHEADER take 14 + 40 bytes, so 30 bytes end inside them.
    // Half a JPEG still has its headers and fails only when its rows are decoded.
    const Row rows[] = {
        {"RLE without its end", false, rleCut, ok, invalid},
        {"bitmap header cut", false, Bytes(rle.begin(), rle.begin() + 30), invalid, L"-"},
        {"JPEG cut", true, Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), ok, truncated},
        {"JPEG header cut", true, Bytes(jpeg.begin(), jpeg.begin() + 100), truncated, L"-"},
    };
    for (const Row& r : rows) {
        imaging::Picture picture;
        // These values stand unless something changes them: load is replaced by an error's
        // message, and draw keeps "-" when no drawing is tried.
        std::wstring load = ok, draw = L"-";
        try {
            if (r.jpeg)
                picture.LoadJpegData(r.data);
            else
                picture.LoadBitmapData(r.data);
        } catch (const base::Error& e) {
            load = e.Message();
        }
        if (load == ok) {
            PixelBuffer target(20, 20);
            try {
                picture.StretchDraw(target.View(), {0, 0, 20, 20});
                draw = ok;
            } catch (const base::Error& e) {
                draw = e.Message();
            }
        } else {
            // A failed load must leave the holder empty, not half filled.
            EXPECT_TRUE(picture.Empty()) << r.label;
        }
        EXPECT_EQ(load, r.load) << r.label;
        EXPECT_EQ(draw, r.draw) << r.label;
    }
}

}  // namespace
