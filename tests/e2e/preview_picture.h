#pragma once
// The settings preview's picture as the preview host suites look for it:
// decoded from the file the resource is made of, and compared with what a
// host window shows of it.

#include "imaging/jpeg_decoder.h"
#include "imaging/pixels.h"
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

inline constexpr int kPictureWidth = 300;
inline constexpr int kPictureHeight = 225;

inline int CountColour(const Capture& shot, Rgb colour)
{
    int count = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            count += shot.At(x, y) == colour;
    return count;
}

// The preview picture, decoded from the file the resource is made of.
class PreviewPicture {
public:
    PreviewPicture()
    {
        const std::vector<std::uint8_t> jpeg = test_support::ReadFileBytes(RESOURCE_DIR "/velanto_p.jpg");
        pixels_ = imaging::PixelBuffer(kPictureWidth, kPictureHeight);
        imaging::DrawJpegStretched(jpeg.data(), jpeg.size(), pixels_.View(), {0, 0, kPictureWidth, kPictureHeight});
    }
    int Width() const { return pixels_.Width(); }
    int Height() const { return pixels_.Height(); }
    Rgb At(int x, int y) const
    {
        const std::uint32_t p = pixels_.View().Row(y)[x];
        return Rgb{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)};
    }

private:
    imaging::PixelBuffer pixels_;
};

// Whether the capture `shot` shows `picture` stretched to width x height
// from its top-left corner (cut where the capture ends). Each pixel must be
// one of the picture's pixels around the place it maps to, so the rounding
// of the mapping is free, but no smoothing, cropping or kept aspect passes;
// at the picture's own size each pixel must be its own. Returns the pixels
// that are not; the first few described in `first`.
inline int Mismatches(const Capture& shot, const PreviewPicture& picture, int width, int height, std::string& first)
{
    const int reach = width == picture.Width() && height == picture.Height() ? 0 : 1;
    int mismatches = 0;
    for (int y = 0; y < std::min(shot.Height(), height); ++y)
        for (int x = 0; x < std::min(shot.Width(), width); ++x) {
            const int column = (2 * x + 1) * picture.Width() / (2 * width);
            const int row = (2 * y + 1) * picture.Height() / (2 * height);
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx) {
                    const int px = std::clamp(column + dx, 0, picture.Width() - 1);
                    const int py = std::clamp(row + dy, 0, picture.Height() - 1);
                    found = shot.At(x, y) == picture.At(px, py);
                }
            if (found) continue;
            if (++mismatches <= 5)
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " + ToString(shot.At(x, y)) +
                         ", picture near (" + std::to_string(column) + "," + std::to_string(row) + ") is " +
                         ToString(picture.At(column, row)) + ";";
        }
    return mismatches;
}

inline testing::AssertionResult ShowsStretched(const Capture& shot, const PreviewPicture& picture, int width,
                                               int height)
{
    std::string first;
    const int mismatches = Mismatches(shot, picture, width, height, first);
    if (mismatches == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatches << " pixels are not the picture stretched to " << width << " x "
                                       << height << ":" << first << " capture saved as "
                                       << Narrow(shot.SaveArtifact("stretched"));
}

}  // namespace e2e
