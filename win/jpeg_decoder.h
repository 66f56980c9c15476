#pragma once
// JPEG pictures through libjpeg(-turbo). A picture is never held decoded:
// drawing decodes it again, row by row, straight into the target.
//
// Every libjpeg failure raises win::Error of class "EJPEG" with the message
// "JPEG-Fehlernr. <n>", n being libjpeg's message code. A file that ends
// early counts as a failure (libjpeg itself would only warn and pad it with
// grey), and so does a picture of more than 2^28 pixels.

#include "win/pixels.h"

#include <cstddef>
#include <cstdint>

namespace win {

struct PictureSize {
    int width;
    int height;
};

// Reads the header only.
PictureSize ReadJpegSize(const std::uint8_t* data, std::size_t size);

// Decodes the whole picture at full size and draws it scaled into `rect` of
// `target`, exactly as StretchNearest would draw the decoded picture. Only
// pixels of the rectangle inside the target are written; the unused high
// byte of each may be anything. Rows no visible target row takes are
// skipped, but still read, so that a damaged file fails wherever the
// damage lies.
void DrawJpegStretched(const std::uint8_t* data, std::size_t size, PixelView target, StretchRect rect);

}  // namespace win
