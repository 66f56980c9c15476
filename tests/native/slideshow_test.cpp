// The saver's slideshow without a window: the reveal and pause cycle, the
// order of the pictures, the hand-over from the worker, display changes, the
// reports and the 10-pixel rule. A stand-in screen (a plain back buffer) and
// picture files held in memory take the window's and the system's places.
// Each preparation runs at once on the test's thread; its word waits until
// the test hands it over (slideshow_threads_test.cpp runs them on workers).

#include "show/slideshow.h"

#include "base/error.h"
#include "tests/native/slideshow_rig.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace show;
using slideshow_test::builtInBlue;
using slideshow_test::Rig;

namespace {

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00FF00;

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

// While a picture is prepared (its word not yet handed over) no tick is
// handled and no second preparation starts; the phase changes at the
// hand-over.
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
    show->RevealTick();
    ASSERT_EQ(rig.worksStarted, 2);
    EXPECT_TRUE(rig.checking) << "a lost word is looked for";

    for (int tick = 0; tick < 3; ++tick)
        EXPECT_FALSE(show->RevealTick().clearScreen);
    EXPECT_FALSE(show->PrepareNextPicture().revealInterval) << "a second preparation was asked for";
    EXPECT_EQ(rig.worksStarted, 2) << "a second preparation started";
    EXPECT_EQ(show->Phase(), RevealPhase::changingPicture);

    rig.HandOver(*show);
    EXPECT_FALSE(rig.checking);
    EXPECT_EQ(rig.held.Loads().size(), 2u);
    EXPECT_EQ(show->Phase(), RevealPhase::revealing);
    EXPECT_EQ(StagedPixel(*show, 32, 24), red);
}

// The display changes, again and again, while a picture is prepared: the
// same picture (the order does not move on twice) arrives staged for the
// old monitors and is staged anew for the new ones from the bytes already
// read. Its file is read once.
TEST(SlideshowTest, DisplayChangesDuringAPreparationReadTheFileOnce)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"green.bmp", green, 40, 30), rig.Add(L"red.bmp", red)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    ASSERT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp"}));

    const ScreenLayout layouts[] = {{{0, 0, 1824, 768}, {{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
                                    {{0, 0, 800, 600}, {{0, 0, 800, 600}}}};
    for (int change = 0; change < 10; ++change) {
        rig.layout = layouts[change % 2];
        EXPECT_TRUE(show.DisplayChanged().repaint);
    }
    EXPECT_EQ(rig.worksStarted, 1) << "the preparation was started anew";
    EXPECT_EQ(std::make_pair(rig.back.Width(), rig.back.Height()), std::make_pair(800, 600));

    rig.HandOver(show);
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp"})) << "the file was read again";
    EXPECT_EQ(rig.worksStarted, 2) << "staged anew once";
    EXPECT_FALSE(show.Preparing());
    ASSERT_EQ(show.Stages().size(), 1u);
    EXPECT_EQ(show.Stages()[0].area, (base::Rect{0, 0, 800, 600}));
    EXPECT_EQ(StagedPixel(show, 400, 300), green);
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
    ASSERT_TRUE(rig.Announced(1));  // the word came, but the test keeps it back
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
