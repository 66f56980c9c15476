#pragma once
// Pictures that take seconds to decode, legitimate in every respect: what
// the saver and the settings dialog must stay responsive through. Made by
// the responsiveness tests and by the measurements under Wine
// (bench/wine/).

#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace e2e {

// A photo-like gradient under heavy noise, quality 98 (nearly every
// coefficient to decode). Its chroma is sampled four times coarser across
// (4:1:1, as DV cameras wrote it): such rows are read, never skipped, so
// every row of the picture is decoded and preparing it takes seconds on a
// quiet machine too.
inline void WriteNoisyJpeg(const std::wstring& path, int width, int height, bool progressive,
                           const Where& where = Where::current())
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) throw Failure("cannot write " + Narrow(path), where);
    std::uint32_t noise = 2463534242u;
    test_support::WriteJpeg(
        file, width, height, test_support::JpegInput::rgb,
        {.quality = 98, .lumaH = 4, .lumaV = 1, .progressive = progressive}, [&](int y, std::uint8_t* row) {
            for (int x = 0; x < width; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int base = 60 + 120 * y / height;
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = static_cast<std::uint8_t>(base + 40 * c * x / width + ((noise >> (8 * c)) & 63));
            }
        });
    std::fclose(file);
}

// The two pictures the tests and measurements use.
struct NoisyPicture {
    const char* label;
    int width;
    int height;
    bool progressive;
    std::wstring path;
};
inline std::vector<NoisyPicture> WriteNoisyPictures(const TempFolder& folder)
{
    std::vector<NoisyPicture> pictures = {
        {"16000 x 12000 baseline", 16000, 12000, false, folder.File(L"baseline.jpg")},
        {"8000 x 6000 progressive", 8000, 6000, true, folder.File(L"progressive.jpg")}};
    for (const NoisyPicture& p : pictures)
        WriteNoisyJpeg(p.path, p.width, p.height, p.progressive);
    return pictures;
}

// The settings dialog's list of a small red picture (written into `folder`)
// and then the slow picture `large`, with the saver's settings beside it:
// choosing the second makes the preview decode it while the dialog must
// answer.
inline void StoreSmallThenLarge(RegistryScope& registry, const TempFolder& folder, const std::wstring& large)
{
    const std::wstring small = folder.File(L"red.bmp");
    WriteBmp(small, 160, 120, Rgb{255, 0, 0});
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
                               std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", small);
    registry.SetString(L"Image1", large);
}

}  // namespace e2e
