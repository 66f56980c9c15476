#include "imaging/picture_fit.h"

#include <algorithm>

base::Rect FitPictureToScreen(std::int32_t w, std::int32_t h, std::int32_t screenWidth, std::int32_t screenHeight)
{
    if (w < 1 || h < 1) return {};
    // Product first, then the division, truncating toward zero. The product
    // is taken in 64 bits so that no picture size can overflow it.
    std::int64_t targetWidth;
    std::int64_t targetHeight;
    if (w < h) {
        targetWidth = screenWidth;
        targetHeight = static_cast<std::int64_t>(screenWidth) * h / w;
    } else {
        targetHeight = screenHeight;
        targetWidth = static_cast<std::int64_t>(screenHeight) * w / h;
    }
    // Only absurd pictures (a line of millions of pixels) reach this limit;
    // it keeps every coordinate below within 32 bits.
    constexpr std::int64_t limit = std::int64_t{1} << 30;
    targetWidth = std::min(targetWidth, limit);
    targetHeight = std::min(targetHeight, limit);
    base::Rect rect;
    rect.width = static_cast<std::int32_t>(targetWidth);
    rect.height = static_cast<std::int32_t>(targetHeight);
    rect.left = static_cast<std::int32_t>((screenWidth - targetWidth) / 2);
    rect.top = static_cast<std::int32_t>((screenHeight - targetHeight) / 2);
    return rect;
}
