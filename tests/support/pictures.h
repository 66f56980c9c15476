#pragma once
// Picture files made in the tests, field by field or from pixels: bitmap
// files, JPEG files written by libjpeg, EXIF segments, and synthetic
// photos with detail everywhere. Window-free: the native suites, the
// Windows suites, the benchmarks and the fuzz seeds all use them.

#include "imaging/pixels.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

struct jpeg_compress_struct;

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// The whole of a file the test reads (a fixture, a resource of the
// program); empty when it cannot be read.
Bytes ReadFileBytes(const std::filesystem::path& path);

//--- Bitmap files -------------------------------------------------------------

// A bitmap file put together field by field, so that every case shows
// what it hands the decoder. Pixel data are given as stored: rows padded,
// bottom-up unless the height is negative. The file size and the pixel
// data offset are those of the file as written.
struct Bmp {
    enum Compression : std::uint32_t { rgb, rle8, rle4, bitfields, jpeg, png, alphaBitfields };

    std::uint32_t headerSize = 40;  // 12: the core header
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = rgb;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks{};    // after a 40-byte header, inside a larger one
    std::vector<std::uint32_t> palette{};  // 0xRRGGBB
    Bytes pixels{};
    std::optional<std::uint32_t> pixelsAt{};  // right after the palette unless set

    Bytes File() const;
};

// A 24-bit bitmap file of the picture (colours only), rows bottom-up, as
// paint programs write them.
Bytes Bmp24(const imaging::PixelBuffer& picture);
// An 8-bit RLE bitmap file: `palette` (0xRRGGBB) and the data as stored,
// which must end with the end-of-bitmap mark.
Bytes Rle8Bmp(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& data);

//--- JPEG files ---------------------------------------------------------------

// What each pixel of a row handed to the writer holds.
enum class JpegInput { grey, rgb, cmyk, bgrx };

struct JpegOptions {
    int quality = 90;
    int lumaH = 2;  // luma sampling factors; every other component is 1 x 1
    int lumaV = 2;
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    bool jfif = true;  // false: no JFIF segment even where libjpeg writes one, as cameras do (EXIF first)
    // Last changes to libjpeg's settings before it starts (colour space,
    // scan script ...).
    std::function<void(jpeg_compress_struct&)> tune{};
};

// Fills row `y`: width x (1, 3 or 4) samples as `JpegInput` says.
using RowFiller = std::function<void(int y, std::uint8_t* row)>;

Bytes EncodeJpeg(int width, int height, JpegInput input, const JpegOptions& options, const RowFiller& fill);
// The same into an open file (for pictures too large to hold twice).
void WriteJpeg(std::FILE* file, int width, int height, JpegInput input, const JpegOptions& options,
               const RowFiller& fill);
Bytes EncodeJpeg(const imaging::PixelBuffer& picture, const JpegOptions& options = {});

// A copy of `jpeg` whose frame header claims the given size, cut right
// after the scan header: what a damaged or hostile file looks like (what
// would follow is never needed). Throws std::invalid_argument when `jpeg`
// has no scan header.
Bytes ClaimingSize(const Bytes& jpeg, int width, int height);

// libjpeg's own decode with its default settings (RGB or grey out). For
// known good data: libjpeg's default error handler may end the program.
imaging::PixelBuffer ReferenceDecode(const Bytes& jpeg);

//--- EXIF ---------------------------------------------------------------------

// A TIFF structure whose IFD0 holds one Orientation entry (type SHORT,
// count 1) beside two other tags.
Bytes OrientationTiff(std::uint16_t value, bool bigEndian);
// The APP1 segment (marker, length, "Exif\0\0") holding `tiff`.
Bytes ExifSegment(const Bytes& tiff);
// `jpeg` with ExifSegment(tiff) put right after its start marker.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff);

//--- Synthetic photos ---------------------------------------------------------

// A picture with detail everywhere and no symmetry: gradients, ripples and
// a seeded noise, so that any row or column from the wrong place shows.
imaging::PixelBuffer TestPhoto(int width, int height, std::uint32_t seed = 1);

// One RGB row of a photo as a camera takes it: smooth light and colour,
// large soft shapes, fine texture and sensor-like grain. `noise` carries
// the grain from row to row; start it at phonePhotoNoise. Compressed at
// quality 90 it takes a few bits per pixel, as a camera's photo does.
constexpr std::uint32_t phonePhotoNoise = 2463534242u;
void PhonePhotoRow(int y, int width, int height, std::uint8_t* rgb, std::uint32_t& noise);

}  // namespace test_support
