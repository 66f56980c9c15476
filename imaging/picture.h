#pragma once
// A picture holder: a JPEG or a Windows bitmap, kept as its file's bytes
// and decoded when drawn. Loading reads the headers only;
// drawing decodes the picture straight into one or more targets, scaling
// the whole (upright) picture into a rectangle of each by dropping or
// repeating rows and columns.

#include "base/stop.h"
#include "imaging/pixels.h"
#include "imaging/stretch_plan.h"

#include <cstdint>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace imaging {

// The formats a picture file may have.
enum class PictureFormat { Jpeg, Bitmap };

// Chooses the reader by the file's extension, compared without regard to
// case: "bmp" a Windows bitmap; "jpg", "jpeg" and "jpe" a JPEG. Any other
// extension raises "Unbekannte Bilddateierweiterung (.<ext>)".
PictureFormat PictureFormatOf(const std::wstring& path);

class Picture {
public:
    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The picture as it is shown: upright after a JPEG's EXIF orientation.
    // 0 x 0 while the holder holds no picture.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return kind_ == Kind::None; }

    // A file's bytes in the given format. Raise the decoder's error when
    // the headers are damaged; the holder is then empty.
    void Load(PictureFormat format, std::vector<std::uint8_t> data);
    void LoadJpegData(std::vector<std::uint8_t> data) { Load(PictureFormat::Jpeg, std::move(data)); }
    void LoadBitmapData(std::vector<std::uint8_t> data) { Load(PictureFormat::Bitmap, std::move(data)); }
    // A JPEG whose bytes outlive the holder (a resource of the program):
    // held, not copied.
    void HoldJpeg(std::span<const std::uint8_t> data);

    // Decodes the picture once and draws it into every target, scaled into
    // the target's rectangle and clipped to the target; the result in each
    // target is what drawing into it alone gives. Raises the decoder's error
    // when the data turn out damaged (the targets may then hold part of the
    // picture). `keepGoing` is asked between slices of the decoding; when it
    // says no, the drawing raises Stopped.
    void StretchDraw(std::span<const DrawTarget> targets, const base::KeepGoing& keepGoing = {}) const;
    void StretchDraw(PixelView target, base::Rect rect) const;

    void Clear();

private:
    enum class Kind { None, Jpeg, Bitmap };

    void Hold(PictureFormat format, const std::uint8_t* data, std::size_t size);

    Kind kind_ = Kind::None;
    int width_ = 0;
    int height_ = 0;
    Orientation orientation_ = Orientation::normal;
    std::vector<std::uint8_t> file_;
    const std::uint8_t* data_ = nullptr;  // into file_ or a resource
    std::size_t size_ = 0;
};

}  // namespace imaging
