// The EXIF reader on any bytes: as the walk over a JPEG's markers, and on
// a segment's contents directly. Whatever comes in, the answer is one of
// the eight orientations.

#include "imaging/exif.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (imaging::Orientation o :
         {imaging::ReadJpegOrientation(data, size), imaging::ReadExifOrientation(data, size)}) {
        int value = static_cast<int>(o);
        if (value < 1 || value > 8) std::abort();
    }
    return 0;
}
