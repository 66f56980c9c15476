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

#include "base/stop.h"
#include "imaging/pixels.h"
#include "imaging/stretch_plan.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Checks the headers (and, for uncompressed bitmaps, that the file holds
// every row) without decoding anything.
PictureSize ReadBmpSize(const std::uint8_t* data, std::size_t size);

// Decodes the bitmap straight into the targets, each scaled as
// StretchNearest would draw the decoded picture, in one pass. Only the rows
// and columns the targets take are decoded (an RLE bitmap is still walked
// to its end, each run cut at its row's end), so the work and the memory
// follow the targets' size, not the bitmap's. Damage in RLE data is found
// here. `keepGoing` is asked between slices of the work (every 32 rows);
// when it says no, the drawing raises Stopped.
void DrawBmp(const std::uint8_t* data, std::size_t size, std::span<const DrawTarget> targets,
             const base::KeepGoing& keepGoing = {});

// The whole bitmap at full size.
PixelBuffer DecodeBmp(const std::uint8_t* data, std::size_t size);

}  // namespace imaging
