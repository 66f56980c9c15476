#pragma once
// What the picture fuzz targets share: targets laid out from the input's
// first bytes, as the saver lays out its staged pictures; the load and
// drawing as the saver does them; and the comparison against a plain
// full-size picture stretched by StretchNearest.

#include "imaging/picture.h"
#include "imaging/pixels.h"
#include "imaging/stretch_plan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fuzz {

// Reads the input front to back; past its end every read gives 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
    const std::uint8_t* Rest() const { return data_ + std::min(at_, size_); }
    std::size_t RestSize() const { return size_ - std::min(at_, size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The header of every input: a count of targets (1 to 3) and, per target,
// its size and how the picture is placed in it. Always 1 + 3 x 6 bytes.
struct Layout {
    struct Place {
        int width, height;
        std::uint8_t mode, extra;
    };
    int count = 1;
    Place places[3]{};
};
constexpr std::size_t layoutBytes = 1 + 3 * 6;
Layout ReadLayout(Input& input);

// Untouched-filled targets (test_support::untouched), the picture's rectangle in each computed for a
// picture of `width` x `height` (upright).
struct Targets {
    std::vector<imaging::PixelBuffer> buffers;
    std::vector<imaging::DrawTarget> targets;
};
Targets MakeTargets(const Layout& layout, int width, int height);

// Aborts, naming the target and the first differing pixel, unless `got`
// holds what StretchNearest draws from `full` into the same rectangles,
// untouched where nothing was to be drawn.
void ExpectStretched(const imaging::PixelBuffer& full, const Targets& got);

// One input as the saver meets a file: the layout and the drawing step at
// which the drawing is called off (0: never) from the first bytes, the rest
// loaded as `format`, then drawn in one pass into the targets. Nothing when
// loading or drawing failed or was called off, or the
// picture has more than `maxPixels` pixels (not drawn: slow, nothing new).
struct Drawn {
    std::vector<std::uint8_t> file;
    int width = 0, height = 0;  // of the picture, upright
    Targets targets;
};
std::optional<Drawn> LoadAndDraw(const std::uint8_t* data, std::size_t size, imaging::PictureFormat format,
                                 unsigned long long maxPixels);

}  // namespace fuzz
