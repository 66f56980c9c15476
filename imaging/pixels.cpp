/*
 * Scales pixels by taking the nearest source pixel. A rectangle is first cut to the part the
 * target can show, then the visible columns are mapped to source columns once, and each row is
 * read through that map. Positions are still counted from the rectangle's own edge, so clipping
 * never shifts or rescales the picture.
 */
#include "imaging/pixels.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {

Span VisiblePart(int start, int length, int targetLength)
{
    // Callers skip empty spans, so a length of 0 never reaches the division in NearestSource.
    if (length <= 0) return {};
    long long first = std::max<long long>(start, 0);
    long long last = std::min<long long>(static_cast<long long>(start) + length, targetLength);
    if (last <= first) return {};
    return {static_cast<int>(first), static_cast<int>(last)};
}

std::vector<int> MapColumns(Span columns, int rectLeft, int rectWidth, int sourceWidth)
{
    std::vector<int> map(static_cast<std::size_t>(columns.Length()));
    // A rectangle starting at -10 has its first visible column 0 at t = 10.
    long long t = static_cast<long long>(columns.first) - rectLeft;
    for (int& source : map)
        source = NearestSource(t++, rectWidth, sourceWidth);
    return map;
}

PixelBuffer::PixelBuffer(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    // Checked in 64 bits: on a 32-bit target the product could wrap to a small size.
    std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (count > pixels_.max_size()) throw std::bad_alloc();
    pixels_.assign(static_cast<std::size_t>(count), 0);
    width_ = width;
    height_ = height;
}

int NearestSource(long long t, long long targetLength, long long sourceLength)
{
    // Samples the middle of target pixel t. Shrinking 4 to 2 takes 1 and 3; enlarging 2 to 4 takes
    // 0, 0, 1, 1. The result stays below sourceLength for every t below targetLength.
    return static_cast<int>(((2 * t + 1) * sourceLength) / (2 * targetLength));
}

void StretchNearest(ConstPixelView source, PixelView target, base::Rect rect)
{
    if (source.width <= 0 || source.height <= 0) return;
    Span columns = VisiblePart(rect.left, rect.width, target.width);
    Span rows = VisiblePart(rect.top, rect.height, target.height);
    if (columns.Empty() || rows.Empty()) return;

    std::vector<int> map = MapColumns(columns, rect.left, rect.width, source.width);
    StretchRows(target, rect, columns, rows, source.height, [&](int sourceRow, std::uint32_t* out) {
        const std::uint32_t* in = source.Row(sourceRow);
        for (std::size_t i = 0; i < map.size(); ++i)
            out[i] = in[map[i]];
    });
}

void FillPixels(PixelView target, base::Rect rect, std::uint32_t colour)
{
    Span columns = VisiblePart(rect.left, rect.width, target.width);
    Span rows = VisiblePart(rect.top, rect.height, target.height);
    if (columns.Empty() || rows.Empty()) return;
    for (int y = rows.first; y < rows.last; ++y)
        std::fill_n(target.Row(y) + columns.first, columns.Length(), colour);
}

}  // namespace imaging
