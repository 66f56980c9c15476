/*
 * Keeps a memory DC, its DIB section and the guard that selects one into the other as a single
 * set. SetSize builds a complete set before storing it, Release takes it apart and TakeFrom moves
 * it; drawing through Dc and writing through Pixels reach the same memory.
 */
#include "win/bitmap.h"

#include "base/error.h"

#include <utility>

namespace win {

void Bitmap::Release()
{
    selection_.reset();  // a bitmap selected into a DC cannot be deleted
    bitmap_.reset();
    dc_.reset();
    bits_ = nullptr;
    width_ = height_ = 0;
}

// The target must hold nothing yet: these plain member moves would delete an old DC with its
// bitmap still selected.
void Bitmap::TakeFrom(Bitmap& other)
{
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    bits_ = std::exchange(other.bits_, nullptr);
    dc_ = std::move(other.dc_);
    bitmap_ = std::move(other.bitmap_);
    selection_ = std::move(other.selection_);
}

void Bitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_ && !Empty()) return;
    // The old image goes first, so a size below 1 or a failed creation leaves the bitmap empty.
    Release();
    if (width < 1 || height < 1) return;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    unique_memdc dc(CreateCompatibleDC(nullptr));
    void* bits = nullptr;
    unique_gdiobj bitmap(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bitmap || !bits)
        base::Raise(base::Error(base::Format(L"Bitmap von %d x %d Pixeln konnte nicht angelegt werden", width, height),
                                L"EOutOfResources"));

    // The guard keeps the raw handles, which stay the same when their owners move into the
    // members.
    selection_ = SelectGuard(dc.get(), bitmap.get());
    dc_ = std::move(dc);
    bitmap_ = std::move(bitmap);
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

imaging::PixelView Bitmap::Pixels()
{
    GdiFlush();
    return {bits_, width_, height_, width_};
}

void Bitmap::Fill(const RECT& rect, COLORREF colour)
{
    if (Empty()) return;
    unique_gdiobj brush(CreateSolidBrush(colour));
    FillRect(Dc(), &rect, static_cast<HBRUSH>(brush.get()));
}

}  // namespace win
