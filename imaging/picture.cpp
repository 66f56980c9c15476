/*
 * Keeps a picture as its encoded bytes and decodes them anew for each drawing. Taking in a picture
 * reads its size and orientation; drawing hands the bytes to the decoder for the kind found then.
 * The bytes are either owned or borrowed, and borrowed ones must stay alive as long as the picture
 * may be drawn.
 */
#include "imaging/picture.h"

#include "base/error.h"
#include "base/text.h"
#include "imaging/bmp_decoder.h"
#include "imaging/exif.h"
#include "imaging/jpeg_decoder.h"

namespace imaging {

PictureFormat PictureFormatOf(const std::wstring& path)
{
    std::wstring ext = base::ExtractFileExt(path);
    std::wstring key = base::UpperCase(ext);
    if (key == L".BMP") return PictureFormat::Bitmap;
    if (key == L".JPG" || key == L".JPEG" || key == L".JPE") return PictureFormat::Jpeg;
    // The message shows the extension as spelled in the path, less its dot. Without one, substr
    // starts at 0, since starting at 1 in an empty string would throw.
    base::Raise(base::Error(L"Unbekannte Bilddateierweiterung (." + ext.substr(ext.empty() ? 0 : 1) + L")",
                            L"EInvalidGraphic"));
}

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
void Picture::Hold(PictureFormat format, const std::uint8_t* data, std::size_t size)
{
    // Results go to locals first, so a header that raises leaves the fields untouched.
    PictureSize stored{};
    Orientation orientation = Orientation::normal;
    if (format == PictureFormat::Jpeg) {
        stored = ReadJpegSize(data, size);
        orientation = ReadJpegOrientation(data, size);
    } else {
        stored = ReadBmpSize(data, size);
    }
    kind_ = format == PictureFormat::Jpeg ? Kind::Jpeg : Kind::Bitmap;
    orientation_ = orientation;
    // Stored as 4000 x 3000 and turned on its side, a picture reports 3000 x 4000.
    width_ = SwapsSides(orientation) ? stored.height : stored.width;
    height_ = SwapsSides(orientation) ? stored.width : stored.height;
    data_ = data;
    size_ = size;
}

void Picture::Load(PictureFormat format, std::vector<std::uint8_t> data)
{
    Clear();
    // Moved before Hold, so that data_ points into the picture's own buffer.
    file_ = std::move(data);
    try {
        Hold(format, file_.data(), file_.size());
    } catch (...) {
        // Frees the refused bytes; the previous picture is already gone.
        Clear();
        throw;
    }
}

void Picture::HoldJpeg(std::span<const std::uint8_t> data)
{
    Clear();
    Hold(PictureFormat::Jpeg, data.data(), data.size());
}

void Picture::StretchDraw(std::span<const DrawTarget> targets, const base::KeepGoing& keepGoing) const
{
    switch (kind_) {
        case Kind::None:
            break;
        case Kind::Jpeg:
            DrawJpeg(data_, size_, targets, orientation_, keepGoing);
            break;
        case Kind::Bitmap:
            DrawBmp(data_, size_, targets, keepGoing);
            break;
    }
}

void Picture::StretchDraw(PixelView target, base::Rect rect) const
{
    const DrawTarget targets[] = {{target, rect}};
    StretchDraw(targets);
}

}  // namespace imaging
