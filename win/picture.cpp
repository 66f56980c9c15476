/*
 * Keeps a picture as undecoded file bytes and decodes them anew on each draw. Loading clears the
 * holder, moves the bytes into file_ and has Hold read the headers, which yields the size, the
 * orientation and the data_ pointer that StretchDraw hands to the decoder for the stored kind. A
 * load whose headers raise an error leaves the holder empty.
 */
#include "win/picture.h"

#include "win/bmp_decoder.h"
#include "win/exif.h"
#include "win/jpeg_decoder.h"

namespace win {

void Picture::Clear()
{
    kind_ = Kind::None;
    width_ = height_ = 0;
    orientation_ = Orientation::normal;
    file_ = {};
    data_ = nullptr;
    size_ = 0;
}

// Reads the headers of `data` (kept alive by the caller) and holds it.
void Picture::Hold(Kind kind, const std::uint8_t* data, std::size_t size)
{
    PictureSize stored{};
    Orientation orientation = Orientation::normal;
    if (kind == Kind::Jpeg) {
        stored = ReadJpegSize(data, size);
        orientation = ReadJpegOrientation(data, size);
    } else {
        stored = ReadBmpSize(data, size);
    }
    // Members change only from here on, after the header reads that may throw.
    kind_ = kind;
    orientation_ = orientation;
    // When the orientation swaps sides, a JPEG stored as 4000 x 3000 reports 3000 x 4000.
    width_ = SwapsSides(orientation) ? stored.height : stored.width;
    height_ = SwapsSides(orientation) ? stored.width : stored.height;
    data_ = data;
    size_ = size;
}

void Picture::LoadJpegData(std::vector<std::uint8_t> data)
{
    Clear();
    // Moved before Hold runs, so that data_ points into the vector the holder owns.
    file_ = std::move(data);
    try {
        Hold(Kind::Jpeg, file_.data(), file_.size());
    } catch (...) {
        Clear();
        throw;
    }
}

void Picture::LoadBitmapData(std::vector<std::uint8_t> data)
{
    Clear();
    file_ = std::move(data);
    try {
        Hold(Kind::Bitmap, file_.data(), file_.size());
    } catch (...) {
        Clear();
        throw;
    }
}

void Picture::StretchDraw(std::span<const DrawTarget> targets, const DrawProgress& progress) const
{
    switch (kind_) {
        case Kind::None:
            break;
        case Kind::Jpeg:
            DrawJpeg(data_, size_, targets, orientation_, progress);
            break;
        case Kind::Bitmap:
            // No orientation to pass: Hold leaves it normal for bitmaps.
            DrawBmp(data_, size_, targets, progress);
            break;
    }
}

void Picture::StretchDraw(PixelView target, StretchRect rect) const
{
    const DrawTarget targets[] = {{target, rect}};
    StretchDraw(targets);
}

}  // namespace win
