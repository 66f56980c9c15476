#pragma once
// The screen, the picture files and the pointer a slideshow is given, with
// what it did to them: for slideshow_test.cpp, whose preparations run at
// once on the test's thread, and slideshow_threads_test.cpp, whose run on
// workers. Either way the worker's word waits in a queue until the test
// hands it over, as a posted message waits for the window's loop.

#include "show/slideshow.h"

#include "tests/support/held_files.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace slideshow_test {

constexpr std::uint32_t builtInBlue = 0x0000FF;

// Where the preparations' work runs: at once on the test's thread, on the
// test's thread when the test runs it (RunWork: a read that never answers is
// a work never run), or on workers.
enum class WorkOn { testThread, testThreadWhenRun, workers };

class Rig {
public:
    explicit Rig(WorkOn workOn = WorkOn::testThread) : workOn_(workOn)
    {
        held.builtIn = test_support::Bmp24(test_support::Filled(40, 30, builtInBlue));
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    show::ScreenLayout layout{{0, 0, 64, 48}, {{0, 0, 64, 48}}};
    bool refuseBackBuffer = false;  // as GDI refuses a bitmap
    imaging::PixelBuffer back;
    // The picture files in memory, whose loads a test can hold; the
    // built-in picture is blue. Its end opens the gates and waits for the
    // workers.
    test_support::HeldFiles held;
    std::deque<std::int32_t> draws;  // the random draws to come
    std::vector<std::int32_t> drawRanges;
    show::PointerPlace pointer;
    int worksStarted = 0;                                                // preparations started, on the test's thread
    bool checking = false;                                               // the slow check for a lost word runs
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};  // the slideshow's time, moved by the test

    std::wstring Add(const std::wstring& name, std::uint32_t colour, int width = 8, int height = 8)
    {
        held.files[name] = test_support::Bmp24(test_support::Filled(width, height, colour));
        return name;
    }

    show::SlideshowSeams Seams()
    {
        return {[this] { return layout; },
                [this](const base::Rect& screen) {
                    back = imaging::PixelBuffer();
                    if (refuseBackBuffer) throw std::runtime_error("no back buffer");
                    // Huge screens get a part: the tests look at their corner only.
                    back = imaging::PixelBuffer(std::min(screen.width, 2048), std::min(screen.height, 2048));
                    std::fill_n(back.View().bits, back.Width() * back.Height(), 0u);
                },
                [this] { return back.View(); },
                {[this](base::HandOverNumber number) { Announce(number); }, [this](bool run) { checking = run; },
                 [this](std::function<void()> body) {
                     ++worksStarted;
                     if (workOn_ == WorkOn::workers)
                         base::StartWorkerThread(std::move(body));
                     else if (workOn_ == WorkOn::testThreadWhenRun)
                         waitingWorks_.push_back(std::move(body));
                     else
                         body();
                 }},
                held.InMemory(),
                [this](std::int32_t n) {
                    drawRanges.push_back(n);
                    const std::int32_t draw = draws.empty() ? 0 : draws.front();
                    if (!draws.empty()) draws.pop_front();
                    return draw;
                },
                [this] { return pointer; },
                [this] { return clock; }};
    }

    // Runs work `index` (counted from 0 in the order they started) on the
    // test's thread, once (WorkOn::testThreadWhenRun).
    void RunWork(int index)
    {
        ASSERT_LT(index, static_cast<int>(waitingWorks_.size())) << "work " << index << " never started";
        ASSERT_TRUE(waitingWorks_[static_cast<size_t>(index)]) << "work " << index << " ran already";
        std::exchange(waitingWorks_[static_cast<size_t>(index)], nullptr)();
    }

    show::Settings settings;  // the defaults, no pictures
    void SetPictures(std::vector<std::wstring> pictures) { settings.pictures = std::move(pictures); }

    // Hands the words that have come to the slideshow, in order, as the
    // window's loop would (on workers, waiting for the first up to 20 s);
    // what they asked of the window, together.
    show::SlideshowActions HandOver(show::Slideshow& show)
    {
        if (workOn_ == WorkOn::workers && !Announced(taken_ + 1)) {
            ADD_FAILURE() << "no hand-over within 20 s";
            return {};
        }
        show::SlideshowActions actions;
        bool came = false;
        while (std::optional<base::HandOverNumber> number = NextWord()) {
            Merge(actions, show.PictureAnnounced(*number));
            came = true;
        }
        EXPECT_TRUE(came) << "no hand-over";
        return actions;
    }
    // Waits until `count` words have come in all.
    bool Announced(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return announced_.size() >= count; });
    }

private:
    static void Merge(show::SlideshowActions& into, show::SlideshowActions from)
    {
        into.stopPauseTimer |= from.stopPauseTimer;
        into.restartRevealTimer |= from.restartRevealTimer;
        if (from.revealInterval) into.revealInterval = from.revealInterval;
        if (from.pauseInterval) into.pauseInterval = from.pauseInterval;
        into.startPauseTimer |= from.startPauseTimer;
        into.clearScreen |= from.clearScreen;
        into.revealed.insert(into.revealed.end(), from.revealed.begin(), from.revealed.end());
        into.repaint |= from.repaint;
    }
    void Announce(base::HandOverNumber number)
    {
        std::lock_guard lock(mutex_);
        announced_.push_back(number);
        changed_.notify_all();
    }
    std::optional<base::HandOverNumber> NextWord()
    {
        std::lock_guard lock(mutex_);
        if (taken_ == announced_.size()) return std::nullopt;
        return announced_[taken_++];
    }

    WorkOn workOn_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<base::HandOverNumber> announced_;
    size_t taken_ = 0;
    std::vector<std::function<void()>> waitingWorks_;
};

}  // namespace slideshow_test
