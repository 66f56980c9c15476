// How long the screen stays black at a change of picture, on one and on two
// 4K monitors, when the next picture is a 6000 x 4000 photo: the time from
// the tick that changes the picture to the moment the slideshow reveals it
// (the first tile then comes one interval later). The slideshow runs as the
// saver runs it, its preparations on workers, the finished picture staying
// for a pause of one second of wall time before each change; the figures are
// the median and the worst of six changes.
//
// Build it without sanitizers for figures worth comparing (prepare_bench.cpp
// says how), then: build/bench/bench/change_bench

#include "show/slideshow.h"
#include "base/stop.h"
#include "imaging/picture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

using namespace show;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int photoWidth = 6000;
constexpr int photoHeight = 4000;
constexpr auto pause = std::chrono::seconds(1);
constexpr int changes = 6;

// The worker's words, waiting for the "window's loop" of the bench.
class Words {
public:
    void Post(base::HandOverNumber number)
    {
        std::lock_guard lock(mutex_);
        words_.push_back(number);
        came_.notify_all();
    }
    // Hands every word that comes until `until` to the slideshow, or until
    // `done` holds.
    template <class Done>
    void Pump(Slideshow& show, Clock::time_point until, Done done)
    {
        while (!done() && Clock::now() < until) {
            std::unique_lock lock(mutex_);
            came_.wait_until(lock, std::min(until, Clock::now() + std::chrono::milliseconds(20)),
                             [&] { return !words_.empty(); });
            while (!words_.empty()) {
                const base::HandOverNumber number = words_.front();
                words_.pop_front();
                lock.unlock();
                show.PictureAnnounced(number);
                lock.lock();
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable came_;
    std::deque<base::HandOverNumber> words_;
};

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Measure(const char* label, const ScreenLayout& layout, const PictureSources& sources)
{
    Words words;
    imaging::PixelBuffer back;
    Settings settings;
    settings.pictures = {L"a.jpg", L"b.jpg"};
    settings.tileWidth = settings.tileHeight = 8192;  // one tile a monitor: the reveal takes a tick
    settings.pause = static_cast<std::int32_t>(std::chrono::milliseconds(pause).count());
    SlideshowSeams seams{[&] { return layout; },
                         [&](const base::Rect& screen) { back = imaging::PixelBuffer(screen.width, screen.height); },
                         [&] { return back.View(); },
                         {[&](base::HandOverNumber number) { words.Post(number); }, [](bool) {}},
                         sources,
                         [](std::int32_t) { return 0; },
                         [] { return PointerPlace{}; }};
    Slideshow show(settings, seams);
    const auto revealing = [&] { return show.Phase() == RevealPhase::revealing; };
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    words.Pump(show, Clock::now() + std::chrono::minutes(1), revealing);

    std::vector<double> black;
    for (int change = 0; change < changes && revealing(); ++change) {
        while (show.Phase() != RevealPhase::pausing)
            show.RevealTick();
        words.Pump(show, Clock::now() + pause, [] { return false; });
        show.PauseElapsed();
        show.RevealTick();  // the pause is over
        const Clock::time_point start = Clock::now();
        show.RevealTick();  // the change
        words.Pump(show, start + std::chrono::minutes(1), revealing);
        black.push_back(Milliseconds(Clock::now() - start));
    }
    if (black.size() < changes) {
        std::printf("%-22s no picture came\n", label);
        return;
    }
    std::sort(black.begin(), black.end());
    std::printf("%-22s black at a change: median %7.1f ms, worst %7.1f ms (%d changes)\n", label,
                (black[changes / 2 - 1] + black[changes / 2]) / 2, black.back(), changes);
}

}  // namespace

int main()
{
    std::uint32_t noise = 1;
    const test_support::Bytes photo = test_support::EncodeJpeg(
        photoWidth, photoHeight, test_support::JpegInput::rgb, {},
        [&](int y, std::uint8_t* row) { test_support::PhonePhotoRow(y, photoWidth, photoHeight, row, noise); });
    const test_support::Bytes builtIn = test_support::Bmp24(test_support::Filled(64, 48, 0x0000FF));
    // The photo from memory, read in pieces as the saver reads a file.
    const PictureSources sources{
        [](const std::wstring&) { return true; },
        [&](const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing) {
            size_t at = 0;
            const auto readPiece = [&](std::uint8_t* into, size_t max) {
                const size_t n = std::min(max, photo.size() - at);
                std::copy_n(photo.begin() + static_cast<std::ptrdiff_t>(at), n, into);
                at += n;
                return n;
            };
            holder.Load(imaging::PictureFormatOf(path), base::ReadInChunks(photo.size(), readPiece, keepGoing));
        },
        [&](imaging::Picture& holder) { holder.LoadBitmapData(builtIn); },
        {}};

    Measure("one 4K monitor", {{0, 0, 3840, 2160}, {{0, 0, 3840, 2160}}}, sources);
    Measure("two 4K monitors", {{0, 0, 7680, 2160}, {{0, 0, 3840, 2160}, {3840, 0, 3840, 2160}}}, sources);
    return 0;
}
