// Writes the fuzz targets' starting corpora: valid pictures of the kinds
// the decoders read, each behind the header the targets expect.
//
//   make_seeds <folder>   (writes <folder>/jpeg, <folder>/bmp, <folder>/exif)

#include "tests/support/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::Bytes;

// The targets' header (see fuzz_support.h): target count, three targets of
// width, height, mode and extra byte, then when the drawing is called off.
Bytes Header(int variant)
{
    // The bytes must follow the order in which ReadLayout and then LoadAndDraw read them: 1 + 3 *
    // 6 for the layout and one for the stop, 20 in all. The first byte becomes a count of 1 +
    // variant % 3, so variant 4 draws into two targets, yet all three are written.
    Bytes h = {static_cast<std::uint8_t>(variant)};
    const int sizes[3][2] = {{160, 120}, {96, 128}, {40, 30}};
    for (int i = 0; i < 3; ++i) {
        int w = sizes[i][0] + variant, hgt = sizes[i][1];
        // Neighbouring targets get consecutive modes, and Place uses the mode's remainder by 4, so
        // the three are placed in different ways: variant 3 gives modes 3, 4 and 5, which select
        // cases 3, 0 and 1.
        h.insert(h.end(), {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w),
                           static_cast<std::uint8_t>(hgt >> 8), static_cast<std::uint8_t>(hgt),
                           static_cast<std::uint8_t>(variant + i), static_cast<std::uint8_t>(17 * variant + 5)});
    }
    // Variant 5 calls the drawing off at the second question whether to go on; a drawing that asks
    // less often still finishes.
    h.push_back(variant == 5 ? 2 : 0);
    return h;
}

void Write(const std::filesystem::path& path, const Bytes& data)
{
    // Binary mode keeps bytes that look like line ends from being translated on Windows.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

struct JpegKind {
    const char* name;
    int components;  // 1 grey, 3 colour, 4 CMYK
    int lumaH, lumaV;
    bool progressive, arithmetic;
    int restart;
};

Bytes Jpeg(const JpegKind& kind, int width, int height)
{
    using test_support::JpegInput;
    // Any component count other than 1 or 3 is encoded as CMYK.
    const JpegInput input = kind.components == 1   ? JpegInput::grey
                            : kind.components == 3 ? JpegInput::rgb
                                                   : JpegInput::cmyk;
    const test_support::JpegOptions options{.quality = 75,
                                            .lumaH = kind.lumaH,
                                            .lumaV = kind.lumaV,
                                            .progressive = kind.progressive,
                                            .arithmetic = kind.arithmetic,
                                            .restartRows = kind.restart};
    const std::size_t samples = static_cast<std::size_t>(width) * kind.components;
    return test_support::EncodeJpeg(width, height, input, options, [&](int y, std::uint8_t* row) {
        // The wave stays within 28 to 228 and the remainder adds at most 16, so the sum fits a
        // byte without wrapping. The index runs over samples, not pixels, so the components of one
        // pixel differ.
        for (std::size_t i = 0; i < samples; ++i)
            row[i] =
                static_cast<std::uint8_t>(128 + 100 * std::sin(0.3 * static_cast<double>(i) + 0.2 * y) + (i * y) % 17);
    });
}

Bytes WithExif(const Bytes& jpeg, int orientation, bool bigEndian)
{
    return test_support::WithExif(jpeg,
                                  test_support::OrientationTiff(static_cast<std::uint16_t>(orientation), bigEndian));
}

// A bitmap file with a 40-byte header (or the 12-byte core header), every
// palette entry counted as used.
Bytes Bmp(int width, int height, int bitCount, std::uint32_t compression, const std::vector<std::uint32_t>& palette,
          const std::vector<std::uint32_t>& masks, const Bytes& pixels, bool core = false)
{
    // The palette's length goes into the header, so 100 entries make the reader take 100 and leave
    // the higher indexes black. A core header has no such field: the reader then expects a full
    // palette, 256 entries at 8 bits. A negative height means rows stored top-down.
    return test_support::Bmp{.headerSize = core ? 12u : 40u,
                             .width = width,
                             .height = height,
                             .bitCount = static_cast<std::uint16_t>(bitCount),
                             .compression = compression,
                             .coloursUsed = static_cast<std::uint32_t>(palette.size()),
                             .masks = masks,
                             .palette = palette,
                             .pixels = pixels}
        .File();
}

Bytes Stored(int width, int height, int bitCount)
{
    // Rows are padded to 4 bytes, and the reader requires the padding of the last row too. 13
    // pixels of 4 bits are 52 bits: (52 + 31) / 32 * 4 = 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    Bytes pixels(stride * static_cast<std::size_t>(height));
    // Each row's pattern is shifted by a further 11, so that a row taken from the wrong place is
    // likely to show.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + i / stride * 11);
    return pixels;
}

std::vector<std::uint32_t> Palette(int count)
{
    std::vector<std::uint32_t> palette;
    // The odd factor keeps the entries distinct after the cut to 24 bits, so a wrong index changes
    // the colour. Entry 6 is 0x11AAE2A, cut to 0x1AAE2A. The product is computed as int, which
    // holds it for the 256 entries used here.
    for (int i = 0; i < count; ++i)
        palette.push_back(static_cast<std::uint32_t>(i * 0x2F1D07) & 0xFFFFFF);
    return palette;
}

// Runs, literal stretches, moves and line ends over `height` rows.
Bytes RleData(int width, int height, bool rle4)
{
    Bytes data;
    for (int y = 0; y < height; ++y) {
        // x follows the column the reader will be at, so each row ends exactly at the width. For
        // width 29, row 0 is a run of 3, a move by 2, literals of 8 and 7, a run of 5 and a
        // literal of 4.
        int x = 0;
        while (x < width) {
            int run = std::min(width - x, 3 + (x + y) % 9);
            // A literal stretch needs at least 3 indexes, because 0, 1 and 2 after a zero count
            // are the line end, the bitmap end and the move.
            if ((x + y) % 4 == 1 && run >= 3) {
                data.insert(data.end(), {0, static_cast<std::uint8_t>(run)});
                int bytes = rle4 ? (run + 1) / 2 : run;
                for (int i = 0; i < bytes; ++i)
                    data.push_back(static_cast<std::uint8_t>(x * 5 + i));
                // Literal data are padded to 16 bits: 5 indexes in RLE4 take 3 bytes and one of
                // padding.
                if (bytes % 2) data.push_back(0);
            } else if ((x + y) % 7 == 3 && y + 1 < height) {
                // Moves 2 to the right and 0 up. In the last column only one pixel is left; the
                // reader stops at the edge, and x advances by 1 to match.
                data.insert(data.end(), {0, 2, 2, 0});
                run = std::min(2, width - x);
            } else {
                // The count is at least 1 here, as x is below width; a zero would be read as an
                // escape.
                data.insert(data.end(), {static_cast<std::uint8_t>(run), static_cast<std::uint8_t>(x * 3 + y)});
            }
            x += run;
        }
        data.insert(data.end(), {0, 0});
    }
    // Without this mark the reader would run past the data and refuse the file.
    data.insert(data.end(), {0, 1});
    return data;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // The folders must exist before Write, since opening an output file does not create them.
    for (const char* kind : {"jpeg", "bmp", "exif"})
        std::filesystem::create_directories(root / kind);

    const JpegKind kinds[] = {
        {"420", 3, 2, 2, false, false, 0},  {"444", 3, 1, 1, false, false, 0},
        {"410", 3, 4, 2, false, false, 0},  {"1x3", 3, 1, 3, false, false, 0},
        {"411", 3, 4, 1, false, false, 0},  {"grey", 1, 1, 1, false, false, 0},
        {"prog", 3, 2, 2, true, false, 0},  {"progrey", 1, 1, 1, true, false, 0},
        {"arith", 3, 2, 1, false, true, 0}, {"restart", 3, 2, 2, false, false, 1},
        {"cmyk", 4, 1, 1, false, false, 0}, {"prog410", 3, 4, 2, true, false, 0},
    };
    int n = 0;
    for (const JpegKind& kind : kinds) {
        // The factors cycle with periods 5 and 3, so the kinds all get different sizes; n = 4
        // gives 89x40.
        Bytes jpeg = Jpeg(kind, 37 + n % 5 * 13, 23 + n % 3 * 17);
        for (int orientation : {1, 6}) {
            Bytes seed = Header(n % 7);
            // Orientation 1 is written without any EXIF data, which covers files that carry no
            // tag; 6 turns the picture by a quarter, swapping width and height. The byte order
            // alternates with n.
            Bytes body = orientation == 1 ? jpeg : WithExif(jpeg, orientation, n % 2 == 0);
            seed.insert(seed.end(), body.begin(), body.end());
            Write(root / "jpeg" / (std::string(kind.name) + "_" + std::to_string(orientation) + ".seed"), seed);
        }
        ++n;
    }
    Bytes small = Jpeg(kinds[0], 19, 11);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        Bytes tagged = WithExif(small, orientation, orientation % 2 == 0);
        Bytes seed = Header(orientation);
        seed.insert(seed.end(), tagged.begin(), tagged.end());
        Write(root / "jpeg" / ("exif_" + std::to_string(orientation) + ".seed"), seed);
        // No header here: the EXIF target hands its whole input to the readers.
        Write(root / "exif" / ("jpeg_" + std::to_string(orientation) + ".seed"), tagged);
        // The byte order is the opposite of the one in the tagged file, so the EXIF seeds hold
        // each orientation in both orders.
        Bytes segment = test_support::ExifSegment(
            test_support::OrientationTiff(static_cast<std::uint16_t>(orientation), orientation % 2 == 1));
        // Skips the segment's 2-byte marker and 2-byte length, leaving the contents that
        // ReadExifOrientation is given.
        Write(root / "exif" / ("segment_" + std::to_string(orientation) + ".seed"),
              Bytes(segment.begin() + 4, segment.end()));
    }

    struct BmpSeed {
        const char* name;
        Bytes file;
    };
    // The pixel data must match the header: Stored takes the row count without the sign, 11 for a
    // height of -11, and the RLE kinds keep a positive height because the reader refuses them
    // top-down.
    const BmpSeed bmps[] = {
        {"1bpp", Bmp(21, 9, 1, 0, Palette(2), {}, Stored(21, 9, 1))},
        {"4bpp", Bmp(13, 7, 4, 0, Palette(16), {}, Stored(13, 7, 4))},
        {"8bpp", Bmp(17, 11, 8, 0, Palette(256), {}, Stored(17, 11, 8))},
        {"8bpp_topdown", Bmp(17, -11, 8, 0, Palette(100), {}, Stored(17, 11, 8))},
        {"16bpp", Bmp(9, 8, 16, 0, {}, {}, Stored(9, 8, 16))},
        {"16bpp_565", Bmp(9, 8, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, Stored(9, 8, 16))},
        {"24bpp", Bmp(31, 19, 24, 0, {}, {}, Stored(31, 19, 24))},
        {"32bpp_fields", Bmp(12, 10, 32, 3, {}, {0xFF0000, 0xFF00, 0xFF}, Stored(12, 10, 32))},
        {"core_8bpp", Bmp(15, 6, 8, 0, Palette(256), {}, Stored(15, 6, 8), true)},
        {"rle8", Bmp(29, 17, 8, 1, Palette(256), {}, RleData(29, 17, false))},
        {"rle4", Bmp(27, 13, 4, 2, Palette(16), {}, RleData(27, 13, true))},
    };
    n = 0;
    for (const BmpSeed& bmp : bmps) {
        Bytes seed = Header(n++ % 7);
        seed.insert(seed.end(), bmp.file.begin(), bmp.file.end());
        Write(root / "bmp" / (std::string(bmp.name) + ".seed"), seed);
    }
    return 0;
}
