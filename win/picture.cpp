#include "win/picture.h"

#include "win/bmp_decoder.h"
#include "win/error.h"
#include "win/handles.h"
#include "win/jpeg_decoder.h"
#include "win/text.h"

#include <algorithm>

namespace win {

namespace {

// Larger files are no pictures a screen can show; refusing them keeps a
// stray multi-gigabyte file from exhausting memory.
constexpr std::uint64_t maxFileSize = 512ull * 1024 * 1024;

[[noreturn]] void RaiseCannotOpen(const std::wstring& path)
{
    Raise(Error(Format(L"Datei %ls kann nicht ge\u00f6ffnet werden", path.c_str()), L"EFOpenError"));
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path)
{
    unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) > maxFileSize)
        RaiseCannotOpen(path);

    std::vector<std::uint8_t> data(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 24));
        DWORD read = 0;
        if (!ReadFile(file.get(), data.data() + done, chunk, &read, nullptr)) RaiseCannotOpen(path);
        if (read == 0) break;  // the file shrank meanwhile
        done += read;
    }
    data.resize(done);
    return data;
}

void Picture::Clear()
{
    kind_ = Kind::None;
    width_ = height_ = 0;
    jpeg_ = {};
    jpegData_ = nullptr;
    jpegSize_ = 0;
    pixels_ = PixelBuffer();
}

void Picture::LoadFromFile(const std::wstring& path)
{
    std::wstring ext = ExtractFileExt(path);
    std::wstring key = UpperCase(ext);
    if (key == L".BMP")
        LoadBitmapFile(path);
    else if (key == L".JPG" || key == L".JPEG" || key == L".JPE")
        LoadJpegFile(path);
    else
        Raise(Error(L"Unbekannte Bilddateierweiterung (." + ext.substr(ext.empty() ? 0 : 1) + L")",
                    L"EInvalidGraphic"));
}

void Picture::LoadJpegFile(const std::wstring& path)
{
    LoadJpegData(ReadWholeFile(path));
}

void Picture::LoadJpegData(std::vector<std::uint8_t> data)
{
    Clear();
    PictureSize size = ReadJpegSize(data.data(), data.size());
    jpeg_ = std::move(data);
    jpegData_ = jpeg_.data();
    jpegSize_ = jpeg_.size();
    width_ = size.width;
    height_ = size.height;
    kind_ = Kind::Jpeg;
}

void Picture::LoadJpegResource(const wchar_t* name)
{
    Clear();
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
    const void* data = handle ? LockResource(handle) : nullptr;
    if (!data) Raise(Error(L"Ressource " + std::wstring(name) + L" wurde nicht gefunden", L"EResNotFound"));

    jpegData_ = static_cast<const std::uint8_t*>(data);
    jpegSize_ = SizeofResource(module, info);
    PictureSize size = ReadJpegSize(jpegData_, jpegSize_);
    width_ = size.width;
    height_ = size.height;
    kind_ = Kind::Jpeg;
}

void Picture::LoadBitmapFile(const std::wstring& path)
{
    std::vector<std::uint8_t> data = ReadWholeFile(path);
    PixelBuffer pixels = DecodeBmp(data.data(), data.size());
    Clear();
    width_ = pixels.Width();
    height_ = pixels.Height();
    pixels_ = std::move(pixels);
    kind_ = Kind::Pixels;
}

void Picture::StretchDraw(PixelView target, StretchRect rect) const
{
    switch (kind_) {
    case Kind::None:
        break;
    case Kind::Jpeg:
        DrawJpegStretched(jpegData_, jpegSize_, target, rect);
        break;
    case Kind::Pixels:
        StretchNearest(pixels_.View(), target, rect);
        break;
    }
}

}  // namespace win

namespace win {

bool FileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace win
