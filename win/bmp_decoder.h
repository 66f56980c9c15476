#pragma once
// Windows bitmap files (.bmp) read without GDI, so that the same code runs
// in the native tests.
//
// Read: the OS/2 1.x core header and the Windows info headers (40 bytes and
// the larger V2 to V5 forms); 1, 4 and 8 bits per pixel with a palette
// (uncompressed, or RLE8 / RLE4), 16 bits (5-5-5 or bit-field masks),
// 24 bits and 32 bits (plain or bit-field masks; alpha is ignored); rows
// bottom-up or top-down. Palette indexes beyond the palette and pixels an
// RLE bitmap leaves out are black.
//
// Anything else, and every file whose headers or pixels do not fit in the
// data, raises "Bitmap ist ungültig" (class EInvalidGraphic).

#include "win/pixels.h"

#include <cstddef>
#include <cstdint>

namespace win {

PixelBuffer DecodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace win
