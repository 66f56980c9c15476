// The bitmap reader as the saver calls it: headers when loading, then one
// drawing into 1 to 3 targets laid out from the input's first bytes. The
// oracle: the drawing equals the full-size decode stretched, and pixels
// outside the rectangles stay untouched.

#include "fuzz_support.h"
#include "imaging/bmp_decoder.h"
#include "base/error.h"
#include "imaging/picture.h"

#include <vector>

namespace {

// Bitmaps up to this many pixels are also decoded at full size.
constexpr long long oraclePixels = 1 << 20;

struct Abandoned {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const fuzz::Layout layout = fuzz::ReadLayout(input);
    const int throwAt = input.Byte() % 8;  // 0: never
    std::vector<std::uint8_t> file(input.Rest(), input.Rest() + input.RestSize());

    win::Picture picture;
    try {
        picture.LoadBitmapData(file);
    } catch (const win::Error&) {
        return 0;
    }
    fuzz::Targets targets = fuzz::MakeTargets(layout, picture.Width(), picture.Height());
    int calls = 0;
    try {
        picture.StretchDraw(targets.targets, [&] {
            if (++calls == throwAt) throw Abandoned{};
        });
    } catch (const win::Error&) {
        return 0;
    } catch (const Abandoned&) {
        return 0;
    }
    if (static_cast<long long>(picture.Width()) * picture.Height() <= oraclePixels)
        fuzz::ExpectStretched(win::DecodeBmp(file.data(), file.size()), targets);
    return 0;
}
