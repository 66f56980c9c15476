#pragma once
// The one EXIF field the saver uses: how the camera held the picture.

#include "imaging/stretch_plan.h"

#include <cstddef>
#include <cstdint>

namespace imaging {

// Reads the Orientation tag (0x0112) of IFD0 from the contents of a JPEG
// APP1 segment (what follows the segment's length field, starting with
// "Exif\0\0"). Both TIFF byte orders are read. Anything missing, damaged,
// pointing outside the segment or out of the range 1 to 8 gives `normal`:
// a picture is never refused for its EXIF data. Reads at most one IFD,
// each byte checked against `size`.
Orientation ReadExifOrientation(const std::uint8_t* segment, std::size_t size);

// The orientation of a JPEG file: read from its first APP1 segment that
// holds EXIF data, found by walking the markers before the first scan.
Orientation ReadJpegOrientation(const std::uint8_t* data, std::size_t size);

}  // namespace imaging
