// The saver's slideshow without a window: the reveal and pause cycle, the
// order of the pictures, the hand-over from the worker, display changes, the
// reports and the 10-pixel rule. A stand-in screen (a plain back buffer) and
// picture files held in memory take the window's and the system's places.
//
// Also run under ThreadSanitizer (build/native-tsan): every picture is
// prepared on a worker.

#include "show/slideshow.h"

#include "base/error.h"
#include "tests/support/held_files.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace show;

namespace {

using namespace std::chrono_literals;
using test_support::Bytes;

constexpr std::uint32_t builtInBlue = 0x0000FF;
constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;

// The screen, the picture files and the pointer a slideshow is given, with
// what it did to them.
class Rig {
public:
    Rig() { held.builtIn = test_support::Bmp24(test_support::Filled(40, 30, builtInBlue)); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    ScreenLayout layout{{0, 0, 64, 48}, {{0, 0, 64, 48}}};
    bool refuseBackBuffer = false;  // as GDI refuses a bitmap
    imaging::PixelBuffer back;
    // The picture files in memory, whose loads a test can hold; the
    // built-in picture is blue. Its end opens the gates and waits for the
    // workers.
    test_support::HeldFiles held;
    std::deque<std::int32_t> draws;  // the random draws to come
    std::vector<std::int32_t> drawRanges;
    PointerPlace pointer;

    std::wstring Add(const std::wstring& name, std::uint32_t colour, int width = 8, int height = 8)
    {
        held.files[name] = test_support::Bmp24(test_support::Filled(width, height, colour));
        return name;
    }

    SlideshowSeams Seams()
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
                [this](std::size_t number) { Announce(number); },
                held.InMemory(),
                [this](std::int32_t n) {
                    drawRanges.push_back(n);
                    const std::int32_t draw = draws.empty() ? 0 : draws.front();
                    if (!draws.empty()) draws.pop_front();
                    return draw;
                },
                [this] { return pointer; }};
    }

    Settings settings;  // the defaults, no pictures
    void SetPictures(std::vector<std::wstring> pictures) { settings.pictures = std::move(pictures); }

    // The worker's word for the preparation in flight (the newest word),
    // handed to the slideshow as the window's message would.
    SlideshowActions HandOver(Slideshow& show)
    {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, 20s, [&] { return announced_.size() > taken_; });
        EXPECT_TRUE(came) << "no hand-over within 20 s";
        if (!came) return {};
        taken_ = announced_.size();
        const std::size_t number = announced_.back();
        lock.unlock();
        return show.PictureAnnounced(number);
    }
    // Waits until `count` words have come in all.
    bool Announced(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return announced_.size() >= count; });
    }

private:
    void Announce(std::size_t number)
    {
        std::lock_guard lock(mutex_);
        announced_.push_back(number);
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::size_t> announced_;
    size_t taken_ = 0;
};

// The reports waiting, as their texts, taken.
std::vector<std::wstring> TakeReports(Slideshow& show)
{
    std::vector<std::wstring> texts;
    while (std::exception_ptr report = show.TakeReport()) {
        try {
            std::rethrow_exception(report);
        } catch (const std::exception& error) {
            texts.push_back(base::MessageOf(error));
        }
    }
    return texts;
}

std::uint32_t StagedPixel(const Slideshow& show, int x, int y, size_t monitor = 0)
{
    return show.Stages().at(monitor).staged.View().Row(y)[x] & 0xFFFFFF;
}

// A slideshow whose first picture has been handed over.
std::unique_ptr<Slideshow> Started(Rig& rig)
{
    auto show = std::make_unique<Slideshow>(rig.settings, rig.Seams());
    show->TakePointerStart();
    show->CoverScreenFirst();
    show->PrepareNextPicture();
    rig.HandOver(*show);
    return show;
}

void PrepareAndHandOver(Rig& rig, Slideshow& show)
{
    show.PrepareNextPicture();
    rig.HandOver(show);
}

//--- The cycle -------------------------------------------------------------------

TEST(SlideshowTest, OneCycleRevealsEveryTilePausesAndChangesThePicture)
{
    Rig rig;
    rig.layout = {{0, 0, 96, 48}, {{0, 0, 64, 48}, {64, 0, 32, 48}}};
    Slideshow show(rig.settings, rig.Seams());
    EXPECT_EQ(show.Phase(), RevealPhase::changingPicture) << "nothing to reveal yet";
    show.CoverScreenFirst();
    EXPECT_EQ(rig.back.Width(), 96) << "covered before any picture";
    const SlideshowActions start = show.PrepareNextPicture();
    EXPECT_TRUE(show.Preparing());
    EXPECT_EQ(start.revealInterval, 2500u);
    EXPECT_EQ(show.RevealTick().revealed.size(), 0u) << "no tick while the picture is prepared";

    const SlideshowActions handOver = rig.HandOver(show);
    EXPECT_FALSE(show.Preparing());
    EXPECT_EQ(handOver.pauseInterval, 1500u);
    ASSERT_EQ(show.Phase(), RevealPhase::revealing);
    ASSERT_EQ(show.Stages().size(), 2u);
    EXPECT_EQ(show.Stages()[0].tiles.size(), 4u);  // 2 x 2 tiles of 32
    EXPECT_EQ(show.Stages()[1].tiles.size(), 2u);  // one column
    EXPECT_EQ(rig.back.View().Row(24)[32], 0u) << "the back buffer stays black until revealed";

    // Both monitors give a tile per tick until the second is done.
    std::vector<size_t> perTick;
    while (show.Phase() == RevealPhase::revealing && perTick.size() < 100)
        perTick.push_back(show.RevealTick().revealed.size());
    EXPECT_EQ(perTick, std::vector<size_t>({2, 2, 1, 1, 0}));
    for (int x : {0, 63, 64, 95})
        EXPECT_EQ(rig.back.View().Row(47)[x], StagedPixel(show, x < 64 ? x : x - 64, 47, x < 64 ? 0 : 1)) << "x " << x;

    ASSERT_EQ(show.Phase(), RevealPhase::pauseStarting);
    EXPECT_TRUE(show.RevealTick().startPauseTimer);
    for (int tick = 0; tick < 3; ++tick)
        show.RevealTick();
    EXPECT_EQ(show.Phase(), RevealPhase::pausing) << "the pause has not elapsed";
    show.PauseElapsed();
    show.RevealTick();
    ASSERT_EQ(show.Phase(), RevealPhase::changingPicture);

    const SlideshowActions change = show.RevealTick();
    EXPECT_TRUE(change.stopPauseTimer);
    EXPECT_TRUE(change.restartRevealTimer);
    EXPECT_TRUE(change.clearScreen);
    EXPECT_EQ(change.revealInterval, 2500u);
    EXPECT_TRUE(show.Preparing());
    EXPECT_EQ(rig.back.View().Row(47)[0], 0u) << "the back buffer is cleared with the screen";
    rig.HandOver(show);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
}

// Tiles of any size: the grid stays within one tile per pixel, and a tile
// far larger than the screen shows only its part on the screen.
TEST(SlideshowTest, TileSizesOutsideTheDialogsRangeStayBounded)
{
    struct Row {
        std::int32_t width, height;
        size_t tiles;
    };
    const Row rows[] = {
        {0, 0, 64 * 48},
        {-5, 20, 64 * 3},
        {INT_MAX, INT_MAX, 1},
    };
    for (const Row& row : rows) {
        Rig rig;
        rig.settings.tileWidth = row.width;
        rig.settings.tileHeight = row.height;
        const auto show = Started(rig);
        EXPECT_EQ(show->Stages()[0].tiles.size(), row.tiles) << row.width << " x " << row.height;
        if (row.tiles != 1) continue;
        show->RevealTick();
        EXPECT_TRUE(show->Stages()[0].tiles.empty());
        EXPECT_EQ(rig.back.View().Row(47)[63], StagedPixel(*show, 63, 47)) << "the one tile is revealed";
    }
}

//--- The order of pictures ---------------------------------------------------------

TEST(SlideshowTest, AnEmptyEntryTakesTheBuiltInPicture)
{
    Rig rig;
    const std::wstring redFile = rig.Add(L"red.bmp", red), blueFile = rig.Add(L"blue.bmp", 0x0000FE);
    // What a read that failed among the paths leaves: four entries, two read.
    rig.SetPictures({redFile, blueFile, L"", L""});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    struct Turn {
        std::wstring file;
        std::uint32_t centre;
        std::int32_t next;
    };
    const Turn turns[] = {
        {redFile, red, 1}, {blueFile, 0x0000FE, 2}, {L"", builtInBlue, 3}, {L"", builtInBlue, 0}, {redFile, red, 1}};
    for (const Turn& turn : turns) {
        PrepareAndHandOver(rig, show);
        EXPECT_EQ(show.ChosenFile(), turn.file);
        EXPECT_EQ(show.NextPictureIndex(), turn.next);
        EXPECT_EQ(StagedPixel(show, 32, 24), turn.centre) << testing::PrintToString(turn.file);
    }
    EXPECT_TRUE(TakeReports(show).empty()) << "a missing entry is no failure";
}

TEST(SlideshowTest, RandomOrderShowsTheEntryDrawnAmongAllEntries)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"a.bmp", red), rig.Add(L"b.bmp", green), rig.Add(L"c.bmp", 0x010203)});
    rig.settings.playOrder = 1;
    rig.draws = {2, 0, 2, 1};
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    std::vector<std::wstring> shown;
    for (int i = 0; i < 4; ++i) {
        PrepareAndHandOver(rig, show);
        shown.push_back(show.ChosenFile());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>({L"c.bmp", L"a.bmp", L"c.bmp", L"b.bmp"}));
    EXPECT_EQ(rig.drawRanges, std::vector<std::int32_t>(4, 3)) << "drawn among all entries";
}

//--- Preparations in flight ----------------------------------------------------------

// While a picture is prepared no tick is handled and no second preparation
// starts; the phase changes at the hand-over.
TEST(SlideshowTest, ATickDuringAPreparationStartsNoSecondOne)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"red.bmp", red)});
    const auto show = Started(rig);
    for (int tick = 0; tick < 10 && show->Phase() != RevealPhase::pausing; ++tick)
        show->RevealTick();
    show->PauseElapsed();
    show->RevealTick();
    ASSERT_EQ(show->Phase(), RevealPhase::changingPicture);
    rig.held.loading.Hold();
    show->RevealTick();
    ASSERT_TRUE(rig.held.loading.Reached(2));

    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(show->RevealTick().clearScreen);
    EXPECT_FALSE(show->PrepareNextPicture().revealInterval) << "a second preparation was asked for";
    EXPECT_EQ(rig.held.Loads().size(), 2u) << "a second preparation started";
    EXPECT_EQ(show->Phase(), RevealPhase::changingPicture);

    rig.held.loading.Open();
    rig.HandOver(*show);
    EXPECT_EQ(rig.held.Loads().size(), 2u);
    EXPECT_EQ(show->Phase(), RevealPhase::revealing);
    EXPECT_EQ(StagedPixel(*show, 32, 24), red);
}

// The display changes while a picture waits on storage: the same picture
// (the order does not move on twice) is prepared anew for the new monitors,
// and only that preparation is handed over.
TEST(SlideshowTest, ADisplayChangeDuringAPreparationPreparesThePictureForTheNewMonitors)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"green.bmp", green, 40, 30), rig.Add(L"red.bmp", red)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    rig.held.loading.Hold();
    show.PrepareNextPicture();
    ASSERT_TRUE(rig.held.loading.Reached(1));

    rig.layout = {{0, 0, 1824, 768}, {{0, 0, 1024, 768}, {1024, 0, 800, 600}}};
    const SlideshowActions change = show.DisplayChanged();
    EXPECT_TRUE(change.repaint);
    ASSERT_TRUE(rig.held.loading.Reached(2));
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp", L"green.bmp"}));
    EXPECT_EQ(show.NextPictureIndex(), 1);
    EXPECT_EQ(std::make_pair(rig.back.Width(), rig.back.Height()), std::make_pair(1824, 768));

    rig.held.loading.Open();
    ASSERT_TRUE(rig.Announced(1));
    rig.HandOver(show);
    ASSERT_EQ(show.Stages().size(), 2u);
    EXPECT_EQ(show.Stages()[1].area, (base::Rect{1024, 0, 800, 600}));
    EXPECT_EQ(StagedPixel(show, 400, 300, 1), green);
    EXPECT_EQ(show.ChosenFile(), L"green.bmp");
    EXPECT_EQ(show.NextPictureIndex(), 1);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
}

//--- Faults found in review -----------------------------------------------------------

// The first preparation fails on the worker for a reason that is not the
// picture (no memory for the staged pictures): reported once, and the next
// tick tries again instead of waiting for good.
TEST(SlideshowTest, AFirstPreparationThatFailsOnTheWorkerIsTriedAgainAtTheNextTick)
{
    Rig rig;
    rig.layout = {{0, 0, INT_MAX, INT_MAX}, {{0, 0, INT_MAX, INT_MAX}}};
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    rig.HandOver(show);
    EXPECT_EQ(TakeReports(show), std::vector<std::wstring>({L"Zu wenig Arbeitsspeicher"}));
    EXPECT_EQ(show.Phase(), RevealPhase::changingPicture);

    show.RevealTick();
    EXPECT_TRUE(show.Preparing()) << "the next tick tries again";
    rig.HandOver(show);
    EXPECT_TRUE(TakeReports(show).empty()) << "one box";

    rig.layout = {{0, 0, 64, 48}, {{0, 0, 64, 48}}};
    show.RevealTick();
    rig.HandOver(show);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(StagedPixel(show, 32, 24), builtInBlue);
}

// The worker's word never reached the window (a full message queue): the
// picture is taken all the same once it is ready, and its late word, should
// it come, is dropped.
TEST(SlideshowTest, APreparedPictureWhoseWordWasLostIsTakenAllTheSame)
{
    Rig rig;
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    ASSERT_TRUE(rig.Announced(1));  // the word came, but the test drops it
    const SlideshowActions taken = show.TakePreparedPicture();
    EXPECT_FALSE(show.Preparing());
    EXPECT_EQ(taken.pauseInterval, 1500u);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);

    const size_t tiles = show.Stages()[0].tiles.size();
    show.RevealTick();
    EXPECT_FALSE(rig.HandOver(show).pauseInterval) << "the late word is dropped";
    EXPECT_EQ(show.Stages()[0].tiles.size(), tiles - 1) << "the picture stays";
}

// The back buffer that cannot be made, a worker that fails, and a picture
// that fails are different failures: each is reported once in a run.
TEST(SlideshowTest, EachKindOfFailureIsReportedOncePerRun)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"broken.bmp", red)});
    rig.held.files[L"broken.bmp"] = {'B', 'M', 1, 2, 3};
    rig.refuseBackBuffer = true;
    Slideshow show(rig.settings, rig.Seams());
    show.Report(std::make_exception_ptr(std::runtime_error("settings")));
    show.CoverScreenFirst();
    for (int tick = 0; tick < 3; ++tick)
        show.RevealTick();
    EXPECT_FALSE(show.Preparing());
    EXPECT_EQ(TakeReports(show), std::vector<std::wstring>({L"settings", L"no back buffer"}));

    rig.refuseBackBuffer = false;
    rig.layout = {{0, 0, INT_MAX, INT_MAX}, {{0, 0, INT_MAX, INT_MAX}}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        show.RevealTick();
        rig.HandOver(show);
    }
    EXPECT_EQ(TakeReports(show), std::vector<std::wstring>({L"Zu wenig Arbeitsspeicher"}));

    rig.layout = {{0, 0, 64, 48}, {{0, 0, 64, 48}}};
    for (int picture = 0; picture < 2; ++picture)
        PrepareAndHandOver(rig, show);
    EXPECT_EQ(TakeReports(show), std::vector<std::wstring>({L"Bitmap ist ung\u00fcltig"}));
    EXPECT_EQ(StagedPixel(show, 32, 24), builtInBlue);
}

// Where the back buffer cannot be made, the window has none to paint from:
// the screen is cleared and repainted, or the last picture would stay.
TEST(SlideshowTest, AScreenThatCannotBeCoveredIsClearedAndRepainted)
{
    Rig rig;
    const auto show = Started(rig);
    rig.refuseBackBuffer = true;
    rig.layout = {{0, 0, 80, 60}, {{0, 0, 80, 60}}};
    const SlideshowActions changed = show->DisplayChanged();
    EXPECT_TRUE(changed.clearScreen) << "display change";
    EXPECT_TRUE(changed.repaint) << "display change";
    const SlideshowActions next = show->PrepareNextPicture();
    EXPECT_TRUE(next.clearScreen) << "next picture";
    EXPECT_TRUE(next.repaint) << "next picture";
    EXPECT_FALSE(show->Preparing());
}

// More than 10 pixels of a 96-dpi screen, counted in the scale of the
// monitor where the pointer started; after a display change, of the monitor
// it is on then.
TEST(SlideshowTest, ThePointerMovesBeyondTheThresholdInItsMonitorsScale)
{
    Rig rig;
    rig.pointer = {100, 100, 96};
    const auto show = Started(rig);
    struct Row {
        const char* label;
        int x, y;
        bool beyond;
    };
    const Row at96[] = {{"10 right", 110, 100, false},
                        {"11 right", 111, 100, true},
                        {"11 up", 100, 89, true},
                        {"10 left, 10 down", 90, 110, false}};
    for (const Row& row : at96)
        EXPECT_EQ(show->MovedBeyondThreshold(row.x, row.y), row.beyond) << row.label;

    rig.pointer = {2000, 100, 192};
    rig.layout = {{0, 0, 2048, 48}, {{0, 0, 64, 48}, {64, 0, 1984, 48}}};
    show->DisplayChanged();
    const Row at192[] = {{"20 right", 2020, 100, false}, {"21 right", 2021, 100, true}, {"15 down", 2000, 115, false}};
    for (const Row& row : at192)
        EXPECT_EQ(show->MovedBeyondThreshold(row.x, row.y), row.beyond) << row.label;

    rig.pointer.dpi = 144;
    show->DisplayChanged();  // the scale changed, the monitors did not
    EXPECT_TRUE(show->MovedBeyondThreshold(2016, 100)) << "16 right at 150 %";
    EXPECT_FALSE(show->MovedBeyondThreshold(2015, 100)) << "15 right at 150 %";
}

}  // namespace
