#pragma once
// An off-screen image: a 32-bit top-down DIB section selected into a memory
// DC of its own, so that GDI can copy to and from it and the decoders can
// write its pixels directly. A new bitmap is black.

#include "imaging/pixels.h"
#include "win/handles.h"

#include <cstdint>

namespace win {

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height) { SetSize(width, height); }
    Bitmap(Bitmap&& other) noexcept { TakeFrom(other); }
    Bitmap& operator=(Bitmap&& other) noexcept
    {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    // Deselects the DIB section before deleting it, then the DC: the order
    // is Release's, not the members'.
    ~Bitmap() { Release(); }

    // Makes a new black bitmap of that size; sizes below 1 leave it empty.
    // Setting the size it already has keeps the content.
    void SetSize(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return !dc_; }
    HDC Dc() const { return dc_.get(); }
    HBITMAP Handle() const { return static_cast<HBITMAP>(bitmap_.get()); }

    // Direct pixel access; GDI's pending drawing is flushed first.
    imaging::PixelView Pixels();

    void Fill(const RECT& rect, COLORREF colour);
    void FillAll(COLORREF colour) { Fill({0, 0, width_, height_}, colour); }

private:
    void Release();
    void TakeFrom(Bitmap& other);

    int width_ = 0;
    int height_ = 0;
    std::uint32_t* bits_ = nullptr;
    unique_memdc dc_;
    unique_gdiobj bitmap_;
    SelectGuard selection_;  // bitmap_ in dc_
};

}  // namespace win
