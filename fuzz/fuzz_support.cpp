/*
 * Turns the bytes of one fuzz input into a finished drawing and checks it against a plain picture.
 * LoadAndDraw takes the layout, then the stop byte, from the front of the input and treats the
 * rest as the picture file. The targets are built only after loading, because their rectangles
 * depend on the picture's size. ExpectStretched redraws each target from a full-size picture and
 * compares the two.
 */
#include "fuzz_support.h"
#include "base/error.h"
#include "tests/support/pixels.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

Layout ReadLayout(Input& input)
{
    // All three places are read whatever the count, so the picture file starts at the same offset
    // in every input.
    Layout layout;
    layout.count = 1 + input.Byte() % 3;
    for (Layout::Place& place : layout.places) {
        // Sizes start at 1 because Place takes remainders by them.
        place.width = 1 + input.Word() % 400;
        place.height = 1 + input.Word() % 300;
        place.mode = input.Byte();
        place.extra = input.Byte();
    }
    return layout;
}

namespace {

// The saver's fitting: portrait pictures fill the width, others the height,
// centred; or, for other modes, rectangles that reach past the edges.
base::Rect Place(const Layout::Place& p, int width, int height)
{
    switch (p.mode % 4) {
        case 0: {
            // A 100x50 picture in a 161x121 target gets w = 121 * 100 / 50 = 242 and h = 121, so
            // left is (161 - 242) / 2 = -40 and both sides are cut.
            long long w = width < height ? p.width : static_cast<long long>(p.height) * width / height;
            long long h = width < height ? static_cast<long long>(p.width) * height / width : p.height;
            // A very narrow or flat picture can give a side too long for int; the limit keeps the
            // casts below in range.
            w = std::min<long long>(w, 1 << 20);
            h = std::min<long long>(h, 1 << 20);
            return {static_cast<int>((p.width - w) / 2), static_cast<int>((p.height - h) / 2), static_cast<int>(w),
                    static_cast<int>(h)};
        }
        case 1:
            return {0, 0, p.width, p.height};
        case 2:  // enlarged and cut on all sides
            return {-(p.extra % 97), -(p.extra / 3), p.width + 3 * p.extra, p.height + 2 * p.extra + 1};
        default:  // small, somewhere inside
            return {p.extra % p.width, p.extra % p.height, 1 + p.mode / 4 % 37, 1 + p.extra % 23};
    }
}

}  // namespace

Targets MakeTargets(const Layout& layout, int width, int height)
{
    Targets out;
    for (int i = 0; i < layout.count; ++i) {
        const Layout::Place& p = layout.places[i];
        imaging::PixelBuffer buffer(p.width, p.height);
        imaging::FillPixels(buffer.View(), {0, 0, p.width, p.height}, test_support::untouched);
        out.buffers.push_back(std::move(buffer));
    }
    // Views are taken only once every buffer is in place, as a growing vector moves its elements.
    for (int i = 0; i < layout.count; ++i)
        out.targets.push_back({out.buffers[i].View(), Place(layout.places[i], width, height)});
    return out;
}

void ExpectStretched(const imaging::PixelBuffer& full, const Targets& got)
{
    for (std::size_t i = 0; i < got.buffers.size(); ++i) {
        const imaging::PixelBuffer& buffer = got.buffers[i];
        imaging::PixelBuffer want = test_support::Filled(buffer.Width(), buffer.Height(), test_support::untouched);
        imaging::StretchNearest(full.View(), want.View(), got.targets[i].rect);
        const std::string difference = test_support::FirstDifference(want, buffer);
        if (difference.empty()) continue;
        const base::Rect& r = got.targets[i].rect;
        std::fprintf(stderr, "target %zu (%dx%d, rect %d,%d %dx%d), picture %dx%d: %s\n", i, want.Width(),
                     want.Height(), r.left, r.top, r.width, r.height, full.Width(), full.Height(), difference.c_str());
        std::abort();
    }
}

std::optional<Drawn> LoadAndDraw(const std::uint8_t* data, std::size_t size, imaging::PictureFormat format,
                                 unsigned long long maxPixels)
{
    Input input(data, size);
    const Layout layout = ReadLayout(input);
    const int stopAt = input.Byte() % 8;  // 0: never
    Drawn drawn;
    drawn.file.assign(input.Rest(), input.Rest() + input.RestSize());

    imaging::Picture picture;
    try {
        picture.Load(format, drawn.file);
    } catch (const base::Error&) {
        return std::nullopt;
    }
    drawn.width = picture.Width();
    drawn.height = picture.Height();
    if (static_cast<unsigned long long>(drawn.width) * drawn.height > maxPixels) return std::nullopt;
    drawn.targets = MakeTargets(layout, drawn.width, drawn.height);
    int calls = 0;
    try {
        // Calls count from 1, so a stopAt of 0 never matches; 2 lets the first call pass and ends
        // the drawing at the second.
        picture.StretchDraw(drawn.targets.targets, [&] { return ++calls != stopAt; });
    } catch (const base::Error&) {
        // A partly drawn target must not reach the comparison.
        return std::nullopt;
    } catch (const base::Stopped&) {
        return std::nullopt;
    }
    return drawn;
}

}  // namespace fuzz
