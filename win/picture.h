#pragma once
// A picture holder: a JPEG or a Windows bitmap, kept as its file's bytes
// and decoded when drawn. Loading reads the file and its headers only;
// drawing decodes the picture straight into one or more targets, scaling
// the whole (upright) picture into a rectangle of each by dropping or
// repeating rows and columns.

#include "win/pixels.h"
#include "win/stretch_plan.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win {

class Bitmap;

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

    // Chooses the reader by the file's extension, compared without regard
    // to case: "bmp" a Windows bitmap; "jpg", "jpeg" and "jpe" a JPEG. Any
    // other extension raises "Unbekannte Bilddateierweiterung (.<ext>)".
    void LoadFromFile(const std::wstring& path);

    // Reads the file as a JPEG, whatever its name.
    void LoadJpegFile(const std::wstring& path);
    // Reads the file as a Windows bitmap, whatever its name.
    void LoadBitmapFile(const std::wstring& path);
    // A JPEG held in the program's resources (type RCDATA).
    void LoadJpegResource(const wchar_t* name);
    // Raise the decoder's error when the headers are damaged.
    void LoadJpegData(std::vector<std::uint8_t> data);
    void LoadBitmapData(std::vector<std::uint8_t> data);

    // Decodes the picture once and draws it into every target, scaled into
    // the target's rectangle and clipped to the target; the result in each
    // target is what drawing into it alone gives. Raises the decoder's error
    // when the data turn out damaged (the targets may then hold part of the
    // picture). `progress` is called between slices of the decoding and may
    // throw to abandon the drawing.
    void StretchDraw(std::span<const DrawTarget> targets, const DrawProgress& progress = {}) const;
    void StretchDraw(PixelView target, StretchRect rect) const;
    void StretchDraw(Bitmap& target, StretchRect rect) const;  // Windows only

    void Clear();

private:
    enum class Kind { None, Jpeg, Bitmap };

    void Hold(Kind kind, const std::uint8_t* data, std::size_t size);

    Kind kind_ = Kind::None;
    int width_ = 0;
    int height_ = 0;
    Orientation orientation_ = Orientation::normal;
    std::vector<std::uint8_t> file_;
    const std::uint8_t* data_ = nullptr;  // into file_ or a resource
    std::size_t size_ = 0;
};

// The whole file, or "Datei <path> kann nicht geöffnet werden".
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

// True only for an existing file that is not a directory.
bool FileExists(const std::wstring& path);

}  // namespace win
