// EXIF orientation: the reader on its own, and pictures drawn upright.

#include "codec_support.h"
#include "imaging/exif.h"
#include "imaging/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace codec_test;
using base::Rect;
using imaging::Orientation;
using imaging::PixelBuffer;

int Read(const Bytes& jpeg)
{
    return static_cast<int>(imaging::ReadJpegOrientation(jpeg.data(), jpeg.size()));
}

// A tiny valid JPEG to carry the EXIF segments of the reader tests.
const Bytes& Carrier()
{
    static const Bytes jpeg = EncodeJpeg(TestPhoto(8, 8));
    return jpeg;
}

TEST(Exif, ReadsTheOrientationInBothByteOrders)
{
    for (bool bigEndian : {false, true}) {
        for (int value = 0; value <= 10; ++value) {
            int want = value >= 1 && value <= 8 ? value : 1;
            int got = Read(WithExif(Carrier(), OrientationTiff(static_cast<std::uint16_t>(value), bigEndian)));
            EXPECT_EQ(got, want) << "value " << value << (bigEndian ? ", big-endian" : ", little-endian");
        }
    }
    EXPECT_EQ(Read(WithExif(Carrier(), OrientationTiff(0x0600, false))), 1) << "6 in the wrong byte order";
}

// The little-endian TIFF of OrientationTiff(6), changed at one place.
Bytes Patched(std::size_t at, std::initializer_list<std::uint8_t> bytes)
{
    Bytes tiff = OrientationTiff(6, false);
    std::copy(bytes.begin(), bytes.end(), tiff.begin() + static_cast<std::ptrdiff_t>(at));
    return tiff;
}

TEST(Exif, MissingOrDamagedDataMeansUpright)
{
    // Offsets in the TIFF: IFD0 at 8, its count at 8, the orientation
    // entry at 22 (tag 22, type 24, count 26, value 30).
    Bytes good = OrientationTiff(6, false);
    Bytes xmp = {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'h', 't', 't', 'p', ':', '/'};
    xmp.insert(xmp.end(), Carrier().begin() + 2, Carrier().end());
    Bytes afterScan = Carrier();
    Bytes segment = WithExif({0xFF, 0xD8}, good);
    afterScan.insert(afterScan.end() - 2, segment.begin() + 2, segment.end());
    Bytes lengthPastEnd = WithExif(Carrier(), good);
    lengthPastEnd.resize(4 + 8 + 20);  // the segment claims more than the file holds

    struct Row {
        const char* label;
        Bytes jpeg;
        int want;
    };
    const Row rows[] = {
        {"the good one", WithExif(Carrier(), good), 6},
        {"no APP1", Carrier(), 1},
        {"APP1 that is not EXIF", xmp, 1},
        {"EXIF after the first scan", afterScan, 1},
        {"segment longer than the file", lengthPastEnd, 1},
        {"byte order mark broken", WithExif(Carrier(), Patched(0, {'I', 'M'})), 1},
        {"not 42", WithExif(Carrier(), Patched(2, {43, 0})), 1},
        {"IFD0 outside the segment", WithExif(Carrier(), Patched(4, {0xF0, 0xFF, 0xFF, 0xFF})), 1},
        {"IFD0 just past the end", WithExif(Carrier(), Patched(4, {static_cast<std::uint8_t>(good.size()), 0, 0, 0})),
         1},
        {"more entries than the segment holds", WithExif(Carrier(), Patched(8, {0xFF, 0xFF})), 6},
        {"entry count cuts before the tag", WithExif(Carrier(), Patched(8, {1, 0})), 1},
        {"type LONG", WithExif(Carrier(), Patched(24, {4, 0})), 1},
        {"count 2", WithExif(Carrier(), Patched(26, {2, 0})), 1},
        {"value 0", WithExif(Carrier(), Patched(30, {0, 0})), 1},
        {"value 9", WithExif(Carrier(), Patched(30, {9, 0})), 1},
        {"cut inside the entry", WithExif(Carrier(), Bytes(good.begin(), good.begin() + 29)), 1},
        {"cut inside the value", WithExif(Carrier(), Bytes(good.begin(), good.begin() + 31)), 1},
        {"empty TIFF", WithExif(Carrier(), {}), 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Read(r.jpeg), r.want) << r.label;
}

TEST(Exif, PicturesAreDrawnUprightForEveryOrientation)
{
    // A small picture without symmetry, stored 4:4:4 at quality 100: the
    // upright drawing must equal libjpeg's decode of the untagged file,
    // turned, then scaled by dropping and repeating rows and columns.
    const Bytes plain = EncodeJpeg(TestPhoto(61, 37), {.quality = 100, .lumaH = 1, .lumaV = 1});
    const PixelBuffer decoded = ReferenceDecode(plain);

    struct Row {
        const char* label;
        Bytes tiff;
        Orientation seen;
    };
    std::vector<Row> rows;
    const char* const names[] = {"normal",    "mirror",    "rotate 180", "flip",
                                 "transpose", "rotate 90", "transverse", "rotate 270"};
    for (int value = 1; value <= 8; ++value)
        rows.push_back({names[value - 1], OrientationTiff(static_cast<std::uint16_t>(value), value % 2 == 0),
                        static_cast<Orientation>(value)});
    Bytes damaged = OrientationTiff(6, false);
    damaged[24] = 7;  // type 7 (UNDEFINED) in place of SHORT
    rows.push_back({"damaged tag", damaged, Orientation::normal});
    Bytes outside = OrientationTiff(6, true);
    outside[7] = 200;  // IFD0 at 200, past the segment's end
    rows.push_back({"IFD0 outside the segment", outside, Orientation::normal});

    for (const Row& r : rows) {
        imaging::Picture picture;
        picture.LoadJpegData(WithExif(plain, r.tiff));
        const PixelBuffer upright = Oriented(decoded, r.seen);
        EXPECT_EQ(picture.Width(), upright.Width()) << r.label;
        EXPECT_EQ(picture.Height(), upright.Height()) << r.label;

        // Full size, shrunk one way and enlarged the other, and cut on
        // every side: all three in one drawing.
        struct Place {
            int width, height;
            Rect rect;
        };
        const Place places[] = {{upright.Width(), upright.Height(), {0, 0, upright.Width(), upright.Height()}},
                                {50, 40, {-3, 2, 45, 70}},
                                {30, 30, {-20, -15, 90, 80}}};
        std::vector<PixelBuffer> got;
        std::vector<imaging::DrawTarget> targets;
        for (const Place& p : places)
            got.push_back(Filled(p.width, p.height, untouched));
        for (std::size_t i = 0; i < got.size(); ++i)
            targets.push_back({got[i].View(), places[i].rect});
        picture.StretchDraw(targets);
        for (std::size_t i = 0; i < got.size(); ++i) {
            PixelBuffer want = Filled(places[i].width, places[i].height, untouched);
            imaging::StretchNearest(upright.View(), want.View(), places[i].rect);
            EXPECT_EQ(FirstDifference(want, got[i]), "") << r.label << ", target " << i;
        }
    }
}

TEST(Exif, RotatedPhoneSizedPhotoIsDrawnUprightFromRowsItNeeds)
{
    // 2000 x 1500 stored, Orientation 6, fitted upright to 1024 x 768: its
    // decode must not hold the picture (12 MB decoded) at any time.
    const Bytes plain = EncodeJpeg(TestPhoto(2000, 1500));
    const Bytes tagged = WithExif(plain, OrientationTiff(6, false));
    imaging::Picture picture;
    picture.LoadJpegData(tagged);
    ASSERT_EQ(picture.Width(), 1500);
    ASSERT_EQ(picture.Height(), 2000);

    PixelBuffer got = Filled(1024, 768, untouched);
    const Rect rect{224, 0, 576, 768};
    long long peak = PeakHeapDuring([&] { picture.StretchDraw(got.View(), rect); });
    if (peak >= 0) {
        EXPECT_LT(peak, 4ll << 20) << "peak heap while drawing: " << peak << " bytes";
    }

    PixelBuffer want = Filled(1024, 768, untouched);
    imaging::StretchNearest(Oriented(ReferenceDecode(plain), Orientation::rotate90).View(), want.View(), rect);
    EXPECT_EQ(FirstDifference(want, got), "");
}

}  // namespace
