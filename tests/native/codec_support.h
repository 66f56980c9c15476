#pragma once
// Helpers of the decoder tests: pictures made in the test, libjpeg's own
// decode to compare with, and a pixel comparison that reports the first
// difference.

#include "imaging/pixels.h"
#include "imaging/stretch_plan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace codec_test {

using Bytes = std::vector<std::uint8_t>;

// Pixels a drawing must leave alone are filled with this first.
constexpr std::uint32_t untouched = 0xDEADBEEF;

Bytes ReadFixture(const std::string& name);  // from tests/data/codec

win::PixelBuffer Filled(int width, int height, std::uint32_t colour);

// "" when both hold the same pixels, else the first difference. Only the
// colour counts, except where `want` was left untouched: there `got` must
// be untouched too.
std::string FirstDifference(const win::PixelBuffer& want, const win::PixelBuffer& got);

// libjpeg's own decode with its default settings (RGB or grey out). For
// known good data: libjpeg's default error handler may end the program.
win::PixelBuffer ReferenceDecode(const Bytes& jpeg);

// A picture with detail everywhere and no symmetry: gradients, ripples and
// a seeded noise, so that any row or column from the wrong place shows.
win::PixelBuffer TestPhoto(int width, int height, std::uint32_t seed = 1);

struct JpegOptions {
    int quality = 90;
    int lumaH = 2;  // luma sampling factors; chroma is 1 x 1
    int lumaV = 2;
    bool progressive = false;
};
Bytes EncodeJpeg(const win::PixelBuffer& picture, const JpegOptions& options = {});

// `jpeg` with an APP1 EXIF segment holding `tiff` (the TIFF structure)
// put right after its start marker.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff);
// A TIFF structure whose IFD0 holds one Orientation entry (type SHORT,
// count 1) beside two other tags.
Bytes OrientationTiff(std::uint16_t value, bool bigEndian);

// The picture turned upright as the orientation says.
win::PixelBuffer Oriented(const win::PixelBuffer& stored, win::Orientation orientation);

}  // namespace codec_test

namespace codec_test {

// A 24-bit bitmap file of the picture, rows bottom-up.
Bytes Bmp24(const win::PixelBuffer& picture);
// An 8-bit RLE bitmap file: `palette` (0xRRGGBB) and the data as stored,
// which must end with the end-of-bitmap mark.
Bytes Rle8Bmp(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& data);

// The largest amount of heap memory `call` held at once beyond what was
// held before it, or -1 in a build without the address sanitizer (whose
// allocator reports it).
long long PeakHeapDuring(const std::function<void()>& call);

}  // namespace codec_test
