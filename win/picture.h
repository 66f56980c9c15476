#pragma once
// A picture holder: a JPEG (kept compressed, decoded when drawn) or a
// decoded Windows bitmap. Drawing scales the whole picture into a rectangle
// of a target, dropping or repeating rows and columns.

#include "win/bitmap.h"
#include "win/pixels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {

class Picture {
public:
    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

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
    void LoadJpegData(std::vector<std::uint8_t> data);

    // Raises the decoder's error when the JPEG data turn out damaged.
    void StretchDraw(PixelView target, StretchRect rect) const;
    void StretchDraw(Bitmap& target, StretchRect rect) const { StretchDraw(target.Pixels(), rect); }

    void Clear();

private:
    enum class Kind { None, Jpeg, Pixels };

    Kind kind_ = Kind::None;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> jpeg_;
    const std::uint8_t* jpegData_ = nullptr;  // into jpeg_ or a resource
    std::size_t jpegSize_ = 0;
    PixelBuffer pixels_;
};

// The whole file, or "Datei <path> kann nicht geöffnet werden".
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

}  // namespace win

namespace win {

// True only for an existing file that is not a directory.
bool FileExists(const std::wstring& path);

}  // namespace win
