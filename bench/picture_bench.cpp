// Drawing one picture the way the saver prepares it: a phone photo turned
// upright by its EXIF orientation against the same photo without the tag,
// and one picture drawn for one, two and four monitors in one pass. Each
// reports the decoder's peak heap beside the time (sampled between slices
// of the drawing, beyond what was held before it; the targets themselves
// are counted apart).
//
//   picture_bench [--benchmark_repetitions=5 ...]

#include "imaging/picture.h"
#include "imaging/pixels.h"
#include "tests/support/pictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using test_support::Bytes;

// A 4000 x 3000 photo as a phone stores it: baseline, 4:2:0, quality 90.
Bytes PhonePhoto()
{
    constexpr int width = 4000, height = 3000;
    std::uint32_t noise = test_support::phonePhotoNoise;
    return test_support::EncodeJpeg(width, height, test_support::JpegInput::rgb, {}, [&](int y, std::uint8_t* row) {
        test_support::PhonePhotoRow(y, width, height, row, noise);
    });
}

const Bytes& Plain()
{
    static const Bytes photo = PhonePhoto();
    return photo;
}

const Bytes& Rotated()
{
    static const Bytes photo = test_support::WithExif(Plain(), test_support::OrientationTiff(6, false));
    return photo;
}

std::size_t HeapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Monitor {
    int width, height;
};

// The saver's fitting: portrait fills the width, landscape the height, centred.
base::Rect Fit(int pictureWidth, int pictureHeight, const Monitor& m)
{
    if (pictureWidth < pictureHeight) {
        int h = static_cast<int>(static_cast<long long>(m.width) * pictureHeight / pictureWidth);
        return {0, (m.height - h) / 2, m.width, h};
    }
    int w = static_cast<int>(static_cast<long long>(m.height) * pictureWidth / pictureHeight);
    return {(m.width - w) / 2, 0, w, m.height};
}

// Loads the file (as the saver does, from its bytes) and draws it into the
// targets, `rects[i]` in a target of `monitors[i]`'s size.
void Draw(benchmark::State& state, const Bytes& file, const std::vector<Monitor>& monitors,
          const std::vector<base::Rect>& rects)
{
    std::size_t peak = 0, targetBytes = 0;
    for (auto _ : state) {
        imaging::Picture picture;
        picture.LoadJpegData(file);
        std::vector<imaging::PixelBuffer> buffers;
        std::vector<imaging::DrawTarget> targets;
        for (const Monitor& m : monitors)
            buffers.emplace_back(m.width, m.height);
        targetBytes = 0;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            targets.push_back({buffers[i].View(), rects[i]});
            targetBytes += 4u * monitors[i].width * monitors[i].height;
        }
        const std::size_t before = HeapInUse();
        picture.StretchDraw(targets, [&] {
            peak = std::max(peak, HeapInUse() - std::min(HeapInUse(), before));
            return true;
        });
        benchmark::DoNotOptimize(buffers.front().View().bits);
    }
    state.counters["decoder_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["targets_MB"] = static_cast<double>(targetBytes) / (1 << 20);
}

//--- Upright phone photo ----------------------------------------------------

const Monitor screen1024{1024, 768};

void PlainOn1024x768(benchmark::State& state)
{
    Draw(state, Plain(), {screen1024}, {Fit(4000, 3000, screen1024)});
}
BENCHMARK(PlainOn1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

// Upright 3000 x 4000, shown whole: 576 x 768 centred.
void Rotated90On1024x768(benchmark::State& state)
{
    Draw(state, Rotated(), {screen1024}, {{224, 0, 576, 768}});
}
BENCHMARK(Rotated90On1024x768)->Unit(benchmark::kMillisecond)->UseRealTime();

// Upright, fitted to the width as the scaling table does for portrait
// pictures: 1024 x 1365, cut at top and bottom.
void Rotated90FitToWidth(benchmark::State& state)
{
    Draw(state, Rotated(), {screen1024}, {Fit(3000, 4000, screen1024)});
}
BENCHMARK(Rotated90FitToWidth)->Unit(benchmark::kMillisecond)->UseRealTime();

//--- Several monitors -------------------------------------------------------

void Monitors(benchmark::State& state)
{
    const Monitor all[] = {{1920, 1080}, {1280, 1024}, {1024, 768}, {800, 600}};
    std::vector<Monitor> monitors(all, all + state.range(0));
    std::vector<base::Rect> rects;
    for (const Monitor& m : monitors)
        rects.push_back(Fit(4000, 3000, m));
    Draw(state, Plain(), monitors, rects);
}
BENCHMARK(Monitors)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same monitors drawn one after the other, a decode each.
void MonitorsOneByOne(benchmark::State& state)
{
    const Monitor all[] = {{1920, 1080}, {1280, 1024}, {1024, 768}, {800, 600}};
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            imaging::Picture picture;
            picture.LoadJpegData(Plain());
            imaging::PixelBuffer buffer(all[i].width, all[i].height);
            picture.StretchDraw(buffer.View(), Fit(4000, 3000, all[i]));
            benchmark::DoNotOptimize(buffer.View().bits);
        }
    }
}
BENCHMARK(MonitorsOneByOne)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every row and column: the most any set of targets can cost.
void FullSize(benchmark::State& state)
{
    Draw(state, Plain(), {{4000, 3000}}, {{0, 0, 4000, 3000}});
}
BENCHMARK(FullSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto start = std::chrono::steady_clock::now();
    const double megabytes = Plain().size() / 1e6;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("phone photo: 4000 x 3000, %.1f MB, made in %.1f s\n", megabytes, seconds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
