#pragma once
// Layouts are designed at 96 pixels per inch and scaled to the DPI of the
// monitor a window is on. The arithmetic is window-free, so that what is
// placed from it (the settings dialog's preview picture) can be checked
// without a window.

#include <cstdint>

namespace base {

constexpr int designDpi = 96;

// A length of the 96-dpi design at `dpi`, rounded to the nearest pixel with
// halves away from zero: the rounding of Windows' MulDiv, which laid our
// dialogs out before.
constexpr int ScaleForDpi(int value, int dpi)
{
    const std::int64_t product = std::int64_t{value} * dpi;
    const std::int64_t half = designDpi / 2;
    return static_cast<int>((product >= 0 ? product + half : product - half) / designDpi);
}

}  // namespace base
