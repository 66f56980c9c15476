#pragma once
// Pixel surfaces in the layout of a 32-bit top-down DIB section: one
// uint32_t per pixel, blue in the low byte, then green, red and one unused
// byte. The decoders write into them and the scaler copies between them.

#include "base/rect.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imaging {

struct PixelView {
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;  // in pixels, from one row to the next

    std::uint32_t* Row(int y) const { return bits + y * stride; }
};

struct ConstPixelView {
    ConstPixelView() = default;
    ConstPixelView(const std::uint32_t* bits, int width, int height, std::ptrdiff_t stride)
        : bits(bits), width(width), height(height), stride(stride)
    {
    }
    ConstPixelView(const PixelView& view) : bits(view.bits), width(view.width), height(view.height), stride(view.stride)
    {
    }

    const std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;

    const std::uint32_t* Row(int y) const { return bits + y * stride; }
};

struct PictureSize {
    int width;
    int height;
};

// An owning surface.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height);  // all pixels 0 (black)

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelView View() { return {pixels_.data(), width_, height_, width_}; }
    ConstPixelView View() const { return {pixels_.data(), width_, height_, width_}; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

constexpr std::uint32_t Bgr(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// Which source row (or column) lands on each target row (or column) of a
// rectangle: rows and columns are dropped or repeated, never averaged.
// Target position t (0 <= t < targetLength, relative to the rectangle)
// takes source position ((2t + 1) * sourceLength) / (2 * targetLength).
int NearestSource(long long t, long long targetLength, long long sourceLength);

// The part [first, last) of a rectangle's extent that lies inside the
// target; computed in 64 bits, since start + length may pass INT_MAX.
struct Span {
    int first = 0;
    int last = 0;

    bool Empty() const { return last <= first; }
    int Length() const { return last - first; }
};
Span VisiblePart(int start, int length, int targetLength);

// The source column of each visible target column. Only the visible columns
// are mapped, so a huge rectangle costs no more than the target is wide.
std::vector<int> MapColumns(Span columns, int rectLeft, int rectWidth, int sourceWidth);

// The rows of a stretch: for each visible target row y (rows of `rect`
// inside the target) whose source row differs from the row above it,
// `writeRow(sourceRow, out)` fills the visible columns at `out`; a row that
// takes the same source row as the one above is a copy of it. Sources are
// read top to bottom, each row at most once.
template <class WriteRow>
void StretchRows(PixelView target, base::Rect rect, Span columns, Span rows, int sourceHeight, WriteRow&& writeRow)
{
    const std::size_t rowBytes = static_cast<std::size_t>(columns.Length()) * sizeof(std::uint32_t);
    int previousSourceRow = -1;
    for (int y = rows.first; y < rows.last; ++y) {
        std::uint32_t* out = target.Row(y) + columns.first;
        int sourceRow = NearestSource(static_cast<long long>(y) - rect.top, rect.height, sourceHeight);
        if (sourceRow == previousSourceRow) {
            // Enlarging repeats rows: copying the row just drawn is cheaper than mapping it again.
            std::memcpy(out, target.Row(y - 1) + columns.first, rowBytes);
            continue;
        }
        writeRow(sourceRow, out);
        previousSourceRow = sourceRow;
    }
}

// Copies the whole of `source`, scaled to `rect`, into `target`, clipped to
// the target. Nothing is drawn for an empty source or rectangle.
void StretchNearest(ConstPixelView source, PixelView target, base::Rect rect);

// Fills a rectangle of the target (clipped to it) with one colour.
void FillPixels(PixelView target, base::Rect rect, std::uint32_t colour);

}  // namespace imaging
