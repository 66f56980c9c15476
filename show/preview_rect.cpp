#include "show/preview_rect.h"

#include "base/dpi_scale.h"

#include <cstdint>

namespace show {

namespace {

constexpr int previewMargin = 10;  // at 96 dpi

}  // namespace

std::optional<base::Rect> PreviewPlacement(int previewWidth, int previewHeight, int dpi, int pictureWidth,
                                           int pictureHeight)
{
    const int longSide = previewWidth - base::ScaleForDpi(previewMargin, dpi);
    if (pictureWidth <= 0 || pictureHeight <= 0 || longSide <= 0) return std::nullopt;

    // The short side at that scale; 64 bits, as a large picture times the
    // preview's width leaves the 32-bit range.
    auto shortSide = [&](int shorter, int longer) {
        return static_cast<int>(std::int64_t{longSide} * shorter / longer);
    };
    int width = longSide;
    int height = longSide;
    if (pictureHeight > pictureWidth)
        width = shortSide(pictureWidth, pictureHeight);
    else
        height = shortSide(pictureHeight, pictureWidth);
    return base::Rect{(previewWidth - width) / 2, (previewHeight - height) / 2, width, height};
}

}  // namespace show
