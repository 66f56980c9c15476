// How long the saver takes to get a picture ready for a 4K screen, beside
// what libjpeg-turbo's own djpeg needs to decode the same file, all in one
// run. The picture is a synthetic 6000 x 4000 photo written at start into a
// temporary file. The goal: preparing takes at most 1.5 times djpeg's time.
//
// TimeToFirstTile compares the two ways the saver window has had its
// picture prepared, on one and on two 4K monitors: before, on the window's
// own thread (the file read at once, then decoded into the stages), and
// now, as the slideshow has it prepared: its work (PrepareOnWorker) on a
// worker thread through a base::HandOver, reading in pieces, its word
// brought to the window's thread. It must not be slower on the worker.
//
// Build it without sanitizers for figures worth comparing:
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELANTO_SANITIZE=OFF
//   cmake --build build/bench --target prepare_bench
//   build/bench/bench/prepare_bench [--benchmark_repetitions=5 ...]

#include "base/hand_over.h"
#include "imaging/picture_fit.h"
#include "show/monitor_stage.h"
#include "show/picture_preparation.h"
#include "show/tile_grid.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/pixels.h"
#include "tests/support/pictures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

extern char** environ;

using namespace show;

namespace {

constexpr int screenWidth = 3840;
constexpr int screenHeight = 2160;
constexpr int photoWidth = 6000;
constexpr int photoHeight = 4000;

std::string photoPath;  // set by main before any benchmark runs

//--- The test photo ---------------------------------------------------------

// A photo as a camera takes it (test_support::PhonePhotoRow), baseline,
// quality 90, libjpeg's default 4:2:0 sampling.
void WritePhoto(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    std::uint32_t noise = test_support::phonePhotoNoise;
    test_support::WriteJpeg(
        file, photoWidth, photoHeight, test_support::JpegInput::rgb, {},
        [&](int y, std::uint8_t* row) { test_support::PhonePhotoRow(y, photoWidth, photoHeight, row, noise); });
    std::fclose(file);
}

// In one read into a buffer of the file's size, as the saver reads a picture.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::vector<std::uint8_t> data(std::filesystem::file_size(path));
    FILE* file = std::fopen(path.c_str(), "rb");
    std::size_t got = file ? std::fread(data.data(), 1, data.size(), file) : 0;
    if (file) std::fclose(file);
    data.resize(got);
    return data;
}

// Bytes the heap holds now (glibc's count).
std::size_t HeapInUse()
{
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The most the heap has held above `before` since then, sampled by a
// thread of its own every millisecond (the work may run on any thread).
class HeapSampler {
public:
    explicit HeapSampler(std::size_t before) : before_(before), thread_([this] { Sample(); }) {}
    ~HeapSampler()
    {
        stop_ = true;
        thread_.join();
    }
    std::size_t Peak() const { return peak_; }

private:
    void Sample()
    {
        while (!stop_) {
            const std::size_t now = HeapInUse();
            if (now > before_) peak_ = std::max<std::size_t>(peak_, now - before_);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const std::size_t before_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> peak_{0};
    std::thread thread_;
};

// VmHWM of /proc/self/status: the most memory the process has held so far.
double PeakResidentMegabytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
    std::fclose(status);
    return kib / 1024;
}

//--- Benchmarks -------------------------------------------------------------

void TileGrid(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<TilePosition> tiles = BuildTileGrid(screenWidth, screenHeight, 5, 5);
        benchmark::DoNotOptimize(tiles.data());
        if (tiles.size() != 331776) state.SkipWithError("unexpected tile count");
    }
}
BENCHMARK(TileGrid)->Unit(benchmark::kMillisecond);

// What the saver does with a JPEG file before showing it.
void Prepare(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::uint8_t> data = ReadFile(photoPath);
        imaging::PictureSize size = imaging::ReadJpegSize(data.data(), data.size());
        base::Rect fit = FitPictureToScreen(size.width, size.height, screenWidth, screenHeight);
        imaging::PixelBuffer screen(screenWidth, screenHeight);
        imaging::DrawJpegStretched(data.data(), data.size(), screen.View(), fit);
        benchmark::DoNotOptimize(screen.View().bits);
    }
}
BENCHMARK(Prepare)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same photo for several 4K monitors side by side: one decoding pass
// fills the staged picture of each. Reported beside the time: the staged
// pictures' size and the process's peak resident memory so far (the runs
// go from one monitor up, so each peak belongs to its run or a smaller one).
void PrepareOnMonitors(benchmark::State& state)
{
    const int monitors = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::uint8_t> data = ReadFile(photoPath);
        imaging::PictureSize size = imaging::ReadJpegSize(data.data(), data.size());
        std::vector<imaging::PixelBuffer> staged;
        std::vector<imaging::DrawTarget> targets;
        for (int m = 0; m < monitors; ++m)
            staged.emplace_back(screenWidth, screenHeight);
        for (imaging::PixelBuffer& screen : staged) {
            base::Rect fit = FitPictureToScreen(size.width, size.height, screenWidth, screenHeight);
            targets.push_back({screen.View(), fit});
        }
        imaging::DrawJpeg(data.data(), data.size(), targets);
        benchmark::DoNotOptimize(staged.back().View().bits);
    }
    state.counters["staged_MB"] = monitors * 4.0 * screenWidth * screenHeight / 1e6;
    state.counters["peak_RSS_MB"] = PeakResidentMegabytes();
}
BENCHMARK(PrepareOnMonitors)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The monitors side by side, each 4K, as the saver window sees them.
std::vector<base::Rect> FourKMonitors(int count)
{
    std::vector<base::Rect> monitors;
    for (int m = 0; m < count; ++m)
        monitors.push_back({m * screenWidth, 0, screenWidth, screenHeight});
    return monitors;
}

// The photo from the file system, read in pieces as the saver reads it.
PictureSources FileSources()
{
    return {[](const std::wstring&) { return std::filesystem::exists(photoPath); },
            [](const std::wstring&, imaging::Picture& holder, const base::KeepGoing& keepGoing) {
                FILE* file = std::fopen(photoPath.c_str(), "rb");
                if (!file) throw std::runtime_error("cannot read " + photoPath);
                std::vector<std::uint8_t> data = base::ReadInChunks(
                    std::filesystem::file_size(photoPath),
                    [file](std::uint8_t* into, std::size_t max) { return std::fread(into, 1, max, file); }, keepGoing);
                std::fclose(file);
                holder.LoadJpegData(std::move(data));
            },
            [](imaging::Picture&) { throw std::runtime_error("no built-in picture here"); },
            {}};
}

// The last picture's staged pictures, taken out of its stages.
std::vector<imaging::PixelBuffer> TakeStaged(std::vector<MonitorStage>& stages)
{
    std::vector<imaging::PixelBuffer> staged;
    for (MonitorStage& stage : stages)
        staged.push_back(std::move(stage.staged));
    stages.clear();
    return staged;
}

void RevealFirstTile(std::vector<MonitorStage>& stages, imaging::PixelBuffer& backBuffer)
{
    std::vector<base::Rect> revealed;
    RevealStep(stages, backBuffer.View(), revealed);
    benchmark::DoNotOptimize(revealed.data());
}

// A change of picture as the saver window made it on its own thread
// before: the file read at once, each monitor's staged picture (the last
// one's, kept) blackened all over and its tiles laid out, the picture
// decoded into all of them, the first tile shown.
void ChangePictureOnTheWindowsThread(std::vector<MonitorStage>& stages, int monitors, imaging::PixelBuffer& backBuffer)
{
    std::vector<imaging::PixelBuffer> staged = TakeStaged(stages);
    stages = StagesFor(FourKMonitors(monitors));
    imaging::Picture picture;
    picture.LoadJpegData(ReadFile(photoPath));
    std::vector<imaging::DrawTarget> targets;
    for (size_t i = 0; i < stages.size(); ++i) {
        if (i < staged.size()) stages[i].staged = std::move(staged[i]);
        LayOutTiles(stages[i], 32, 32);
        imaging::FillPixels(stages[i].staged.View(), {0, 0, screenWidth, screenHeight}, 0);  // all of it, as before
        FitPicture(stages[i], picture.Width(), picture.Height());
        targets.push_back({stages[i].staged.View(), stages[i].picture});
    }
    picture.StretchDraw(targets);
    RevealFirstTile(stages, backBuffer);
}

// The window's side of the hand-over: the word posted by the worker, waited
// for as the window's message loop waits for a posted message.
class PostedWord {
public:
    base::HandOverSeams Seams()
    {
        return {[this](base::HandOverNumber number) {
                    std::lock_guard lock(mutex_);
                    word_ = number;
                    posted_.notify_all();
                },
                [](bool) {}};
    }
    base::HandOverNumber Wait()
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return word_ != 0; });
        return std::exchange(word_, 0);
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    base::HandOverNumber word_ = 0;
};

// The same change as the saver window makes it now: prepared on a worker
// through the hand-over, its word brought to this thread, the first tile
// shown.
void ChangePictureOnTheWorker(std::vector<MonitorStage>& stages, int monitors, imaging::PixelBuffer& backBuffer)
{
    PostedWord word;
    base::HandOver<PreparedPicture> handOver(word.Seams());
    PreparationWork work =
        PrepareOnWorker({L"photo.jpg", FourKMonitors(monitors), 32, 32, TakeStaged(stages)}, FileSources());
    bool replied = false;
    handOver.Start(
        std::move(work.work),
        [&](PreparedPicture picture) {
            stages = std::move(picture.stages);
            replied = true;
        },
        [](std::exception_ptr error) { std::rethrow_exception(error); });
    while (!replied)
        handOver.Arrived(word.Wait());
    RevealFirstTile(stages, backBuffer);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// From the decision to change the picture to its first tile, before (on
// the window's thread) and now (on the worker), taken by turns in one run
// so that whatever else the machine does weighs on both alike. The time
// reported is the worker's; the counters give both medians in ms, their
// ratio, the staged pictures' size, and the heap's peak during a change on
// the worker above what the staged pictures and the back buffer hold
// between pictures.
void TimeToFirstTile(benchmark::State& state)
{
    const int monitors = static_cast<int>(state.range(0));
    imaging::PixelBuffer backBuffer(monitors * screenWidth, screenHeight);
    std::vector<MonitorStage> stages;
    ChangePictureOnTheWorker(stages, monitors, backBuffer);
    std::vector<double> before, now;
    bool workerFirst = false;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool onWorker = (turn == 0) == workerFirst;
            const auto start = std::chrono::steady_clock::now();
            if (onWorker)
                ChangePictureOnTheWorker(stages, monitors, backBuffer);
            else
                ChangePictureOnTheWindowsThread(stages, monitors, backBuffer);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (onWorker ? now : before).push_back(ms);
            if (onWorker) state.SetIterationTime(ms / 1000);
        }
        workerFirst = !workerFirst;
    }

    HeapSampler sampler(HeapInUse());
    ChangePictureOnTheWorker(stages, monitors, backBuffer);
    state.counters["before_ms"] = Median(before);
    state.counters["worker_ms"] = Median(now);
    state.counters["worker/before"] = Median(now) / Median(before);
    state.counters["staged_MB"] = monitors * 4.0 * screenWidth * screenHeight / 1e6;
    state.counters["peak_extra_MB"] = static_cast<double>(sampler.Peak()) / 1e6;
}
BENCHMARK(TimeToFirstTile)
    ->ArgName("monitors")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// libjpeg-turbo's djpeg as a separate process, timed from start to exit.
void Djpeg(benchmark::State& state)
{
    std::string program = "djpeg", outFlag = "-outfile", out = "/dev/null";
    char* argv[] = {program.data(), outFlag.data(), out.data(), photoPath.data(), nullptr};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        int status = 0;
        if (posix_spawnp(&child, "djpeg", nullptr, nullptr, argv, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed (is libjpeg-turbo-progs installed?)");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(Djpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

// The plain in-process decode: libjpeg's defaults, RGB out, rows discarded.
void PlainDecode(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* file = std::fopen(photoPath.c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        std::vector<JSAMPLE> row(static_cast<std::size_t>(info.output_width) * info.output_components);
        JSAMPROW rowPointer = row.data();
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, &rowPointer, 1);
        benchmark::DoNotOptimize(row.data());
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
    }
}
BENCHMARK(PlainDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

//--- Report -----------------------------------------------------------------

// The console report, keeping each benchmark's wall time per iteration (the
// median when repeated) for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                sums_[name].Add(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio() const
    {
        double prepare = Time("Prepare");
        double djpeg = Time("Djpeg");
        if (prepare <= 0 || djpeg <= 0) return;
        std::printf("prepare / djpeg = %.1f ms / %.1f ms = %.2f (goal: at most 1.50)\n", prepare, djpeg,
                    prepare / djpeg);
    }

private:
    struct Sum {
        double total = 0;
        int count = 0;
        void Add(double value)
        {
            total += value;
            ++count;
        }
    };

    double Time(const std::string& name) const
    {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto s = sums_.find(name);
        return s == sums_.end() ? 0 : s->second.total / s->second.count;
    }

    std::map<std::string, double> medians_;
    std::map<std::string, Sum> sums_;
};

// The photo's file, removed again when the run ends.
class TemporaryPhoto {
public:
    TemporaryPhoto()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velanto-bench-XXXXXX.jpg").string();
        int fd = mkstemps(pattern.data(), 4);
        if (fd < 0) throw std::runtime_error("cannot create " + pattern);
        close(fd);
        path_ = pattern;
        WritePhoto(path_);
    }
    ~TemporaryPhoto() { std::remove(path_.c_str()); }
    TemporaryPhoto(const TemporaryPhoto&) = delete;
    TemporaryPhoto& operator=(const TemporaryPhoto&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    auto start = std::chrono::steady_clock::now();
    TemporaryPhoto photo;
    photoPath = photo.Path();
    std::printf("test photo: %d x %d, %.1f MB, written in %.1f s\n", photoWidth, photoHeight,
                std::filesystem::file_size(photoPath) / 1e6,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
