// The bitmap reader as the saver calls it: headers when loading, then one
// drawing into 1 to 3 targets laid out from the input's first bytes. The
// oracle: the drawing equals the full-size decode stretched, and pixels
// outside the rectangles stay untouched.

#include "fuzz_support.h"
#include "imaging/bmp_decoder.h"

#include <limits>

namespace {

// Bitmaps up to this many pixels are also decoded at full size.
constexpr long long oraclePixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto drawn =
        fuzz::LoadAndDraw(data, size, imaging::PictureFormat::Bitmap, std::numeric_limits<unsigned long long>::max());
    if (!drawn) return 0;
    if (static_cast<long long>(drawn->width) * drawn->height <= oraclePixels)
        fuzz::ExpectStretched(imaging::DecodeBmp(drawn->file.data(), drawn->file.size()), drawn->targets);
    return 0;
}
