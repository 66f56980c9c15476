// The saver's slideshow without a window: the reveal and pause cycle, the
// order of the pictures, the next picture prepared ahead, the turn limit,
// the hand-over from the worker, display changes, the cycle standing still
// while unseen, the reports and the 10-pixel rule. A stand-in screen (a
// plain back buffer), picture files held in memory and a clock the test
// moves take the window's and the system's places. Each preparation runs on
// the test's thread, at once or when the test runs it; its word waits until
// the test hands it over (slideshow_threads_test.cpp runs them on workers).

#include "show/slideshow.h"

#include "base/error.h"
#include "tests/native/slideshow_rig.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Runs the cycle to the tick that changes the picture: the reveal done, the
// pause elapsed.
void ToTheChange(Slideshow& show)
{
    for (int tick = 0; tick < 10000 && show.Phase() != RevealPhase::pausing; ++tick)
        show.RevealTick();
    ASSERT_EQ(show.Phase(), RevealPhase::pausing);
    show.PauseElapsed();
    show.RevealTick();
    ASSERT_EQ(show.Phase(), RevealPhase::changingPicture);
}

// The next picture on the screen, ready to be revealed: the cycle run to the
// change, and the picture handed over if it was not there yet.
void NextTurn(Rig& rig, Slideshow& show)
{
    ToTheChange(show);
    show.RevealTick();
    if (show.Preparing()) rig.HandOver(show);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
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
    EXPECT_TRUE(show.NextPictureAhead());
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
    EXPECT_EQ(change.pauseInterval, 1500u);
    EXPECT_FALSE(show.Preparing()) << "the next picture was prepared ahead";
    EXPECT_EQ(rig.back.View().Row(47)[0], 0u) << "the back buffer is cleared with the screen";
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(show.RevealTick().revealed.size(), 2u) << "revealed from the next tick on";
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
    // What a read that failed among the paths leaves (empty entries), and a
    // file gone by the time its turn is chosen.
    rig.SetPictures({redFile, blueFile, L"", L"gone.bmp"});
    const auto show = Started(rig);
    struct Turn {
        std::wstring file;
        std::uint32_t centre;
        std::int32_t next;  // the next picture is chosen as this one is shown
    };
    const Turn turns[] = {{redFile, red, 2},
                          {blueFile, 0x0000FE, 3},
                          {L"", builtInBlue, 0},
                          {L"gone.bmp", builtInBlue, 1},
                          {redFile, red, 2}};
    for (const Turn& turn : turns) {
        if (&turn != &turns[0]) NextTurn(rig, *show);
        EXPECT_EQ(show->ChosenFile(), turn.file);
        EXPECT_EQ(show->NextPictureIndex(), turn.next);
        EXPECT_EQ(StagedPixel(*show, 32, 24), turn.centre) << testing::PrintToString(turn.file);
    }
    EXPECT_TRUE(TakeReports(*show).empty()) << "a missing entry is no failure";
}

TEST(SlideshowTest, RandomOrderShowsTheEntryDrawnAmongAllEntries)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"a.bmp", red), rig.Add(L"b.bmp", green), rig.Add(L"c.bmp", 0x010203)});
    rig.settings.playOrder = 1;
    rig.draws = {2, 0, 2, 1};
    const auto show = Started(rig);
    std::vector<std::wstring> shown{show->ChosenFile()};
    for (int i = 0; i < 3; ++i) {
        NextTurn(rig, *show);
        shown.push_back(show->ChosenFile());
    }
    EXPECT_EQ(shown, std::vector<std::wstring>({L"c.bmp", L"a.bmp", L"c.bmp", L"b.bmp"}));
    EXPECT_EQ(rig.drawRanges, std::vector<std::int32_t>(5, 3)) << "drawn among all entries, one ahead";
}

//--- The next picture, prepared ahead ---------------------------------------------------

// The next picture is chosen, read and staged while the current one is
// revealed; through the reveal and the pause nothing more starts, and the
// change shows it at the next tick, without waiting for a worker.
TEST(SlideshowTest, TheNextPictureIsPreparedDuringTheRevealAndShownAtTheChange)
{
    Rig rig(slideshow_test::WorkOn::testThreadWhenRun);
    rig.SetPictures({rig.Add(L"red.bmp", red), rig.Add(L"green.bmp", green)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    rig.RunWork(0);
    rig.HandOver(show);
    ASSERT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(rig.worksStarted, 2) << "the next picture's work starts with the reveal";
    rig.RunWork(1);
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"red.bmp", L"green.bmp"}));
    EXPECT_FALSE(rig.HandOver(show).clearScreen) << "the next picture waits for its change";
    EXPECT_EQ(StagedPixel(show, 32, 24), red);

    ToTheChange(show);
    EXPECT_EQ(rig.worksStarted, 2) << "a second preparation ahead";
    const SlideshowActions change = show.RevealTick();
    EXPECT_TRUE(change.clearScreen);
    EXPECT_FALSE(show.Preparing());
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(StagedPixel(show, 32, 24), green);
    EXPECT_EQ(show.ChosenFile(), L"green.bmp");
    EXPECT_EQ(show.RevealTick().revealed.size(), 1u) << "the first tile at the next tick";
    EXPECT_EQ(rig.worksStarted, 3) << "the one after is prepared as this one is revealed";
}

// A broken picture prepared ahead is reported at its change, over the black
// screen, not over the picture before it; the built-in picture takes its turn.
TEST(SlideshowTest, ABrokenPicturesReportComesAtItsChange)
{
    Rig rig;
    rig.SetPictures({rig.Add(L"red.bmp", red), rig.Add(L"broken.bmp", green)});
    rig.held.files[L"broken.bmp"] = {'B', 'M', 1, 2, 3};
    const auto show = Started(rig);
    ASSERT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"red.bmp", L"broken.bmp"}));
    ToTheChange(*show);
    EXPECT_TRUE(TakeReports(*show).empty()) << "reported over the picture before it";
    EXPECT_TRUE(show->RevealTick().clearScreen);
    EXPECT_EQ(TakeReports(*show), std::vector<std::wstring>({L"Bitmap ist ung\u00fcltig"}));
    EXPECT_EQ(StagedPixel(*show, 32, 24), builtInBlue);
}

//--- The turn limit ------------------------------------------------------------------

// A read that never answers: its turn goes to the built-in picture once the
// limit has passed since the change (here the first), the other pictures
// go on, and the picture is shown at a later change once its read answers,
// read once.
TEST(SlideshowTest, AReadThatNeverAnswersLeavesItsTurnToTheBuiltInPicture)
{
    Rig rig(slideshow_test::WorkOn::testThreadWhenRun);
    rig.SetPictures({rig.Add(L"asleep.bmp", red), rig.Add(L"green.bmp", green)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();  // work 0, asleep.bmp, runs only at the end
    ASSERT_TRUE(show.Preparing());
    EXPECT_EQ(show.UntilTurnLimit(), pictureTurnLimit);

    rig.clock += pictureTurnLimit - std::chrono::milliseconds(1);
    show.TurnLimitTick();
    EXPECT_EQ(rig.worksStarted, 1) << "the built-in picture came before the limit";
    EXPECT_EQ(show.UntilTurnLimit(), std::chrono::milliseconds(1));
    rig.clock += std::chrono::milliseconds(1);
    show.TurnLimitTick();
    ASSERT_EQ(rig.worksStarted, 2) << "no built-in picture at the limit";
    EXPECT_FALSE(show.UntilTurnLimit()) << "the built-in picture has no limit";
    rig.RunWork(1);
    rig.HandOver(show);
    EXPECT_FALSE(show.Preparing());
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(StagedPixel(show, 32, 24), builtInBlue);
    EXPECT_EQ(show.ChosenFile(), L"");

    // The cycle goes on with the next picture while the read waits.
    ASSERT_EQ(rig.worksStarted, 3);
    rig.RunWork(2);
    rig.HandOver(show);
    NextTurn(rig, show);
    EXPECT_EQ(StagedPixel(show, 32, 24), green);
    EXPECT_EQ(rig.worksStarted, 3) << "asleep.bmp, next again, was read anew";

    // The read answers: its picture comes at the next change.
    rig.RunWork(0);
    rig.HandOver(show);
    NextTurn(rig, show);
    EXPECT_EQ(StagedPixel(show, 32, 24), red);
    EXPECT_EQ(show.ChosenFile(), L"asleep.bmp");
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp", L"asleep.bmp"}));
    EXPECT_TRUE(TakeReports(show).empty());
}

// With one picture, asleep, every turn is the built-in picture's, 3 s after
// each change, and its one read stays the only one.
TEST(SlideshowTest, TheOnlyPictureAsleepGivesEveryTurnToTheBuiltInPictureWithOneRead)
{
    Rig rig(slideshow_test::WorkOn::testThreadWhenRun);
    rig.SetPictures({rig.Add(L"asleep.bmp", red)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.PrepareNextPicture();
    for (int turn = 0; turn < 3; ++turn) {
        if (turn > 0) {
            ToTheChange(show);
            show.RevealTick();
        }
        ASSERT_TRUE(show.Preparing()) << "turn " << turn;
        rig.clock += pictureTurnLimit;
        show.TurnLimitTick();
        rig.RunWork(rig.worksStarted - 1);
        rig.HandOver(show);
        EXPECT_EQ(StagedPixel(show, 32, 24), builtInBlue) << "turn " << turn;
    }
    EXPECT_EQ(rig.worksStarted, 4) << "one read and three built-in pictures";
    rig.RunWork(0);
    rig.HandOver(show);
    NextTurn(rig, show);
    EXPECT_EQ(StagedPixel(show, 32, 24), red);
}

//--- Nobody watching ------------------------------------------------------------------

// The display off, or the session locked or left, while the screen waits for
// the first picture, during the reveal and during the pause: the cycle and
// the turn limit stand still, no preparation starts, and once the screen is
// seen again everything goes on where it stood.
TEST(SlideshowTest, TheCycleStandsStillWhileNobodySeesTheScreen)
{
    using std::chrono::milliseconds;
    struct Row {
        const char* label;
        SlideshowActions (Slideshow::*see)(bool);
    };
    const Row rows[] = {{"display", &Slideshow::DisplayPower}, {"session", &Slideshow::SessionPresence}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig(slideshow_test::WorkOn::testThreadWhenRun);
        rig.SetPictures({rig.Add(L"red.bmp", red), rig.Add(L"green.bmp", green)});
        Slideshow show(rig.settings, rig.Seams());
        const auto see = [&](bool seen) { return (show.*row.see)(seen); };
        show.CoverScreenFirst();
        show.PrepareNextPicture();

        rig.clock += milliseconds(1000);
        see(false);
        EXPECT_FALSE(show.Seen());
        EXPECT_FALSE(show.UntilTurnLimit());
        rig.clock += std::chrono::minutes(1);
        show.TurnLimitTick();
        EXPECT_EQ(rig.worksStarted, 1) << "the built-in picture was prepared while unseen";
        see(true);
        EXPECT_EQ(show.UntilTurnLimit(), milliseconds(2000)) << "the limit went on while unseen";

        // The picture comes while unseen: no tile is revealed, nothing is prepared.
        see(false);
        rig.RunWork(0);
        rig.HandOver(show);
        ASSERT_EQ(show.Phase(), RevealPhase::revealing);
        const size_t tiles = show.Stages()[0].tiles.size();
        EXPECT_TRUE(show.RevealTick().revealed.empty()) << "revealed while unseen";
        EXPECT_EQ(show.Stages()[0].tiles.size(), tiles);
        EXPECT_EQ(rig.worksStarted, 1) << "the next picture was prepared while unseen";
        EXPECT_TRUE(see(true).restartRevealTimer);
        EXPECT_EQ(rig.worksStarted, 2) << "the next picture not prepared once seen";
        EXPECT_EQ(show.RevealTick().revealed.size(), 1u);

        // 500 ms of the pause, a minute unseen: the 1000 ms left follow.
        rig.RunWork(1);
        rig.HandOver(show);
        while (show.Phase() != RevealPhase::pausing)
            show.RevealTick();
        rig.clock += milliseconds(500);
        EXPECT_TRUE(see(false).stopPauseTimer);
        rig.clock += std::chrono::minutes(1);
        show.PauseElapsed();  // a tick queued as the timer stopped
        show.RevealTick();
        EXPECT_EQ(show.Phase(), RevealPhase::pausing) << "the pause ended while unseen";
        const SlideshowActions back = see(true);
        EXPECT_TRUE(back.startPauseTimer);
        EXPECT_EQ(back.pauseInterval, 1000u);
        show.PauseElapsed();
        show.RevealTick();
        show.RevealTick();
        EXPECT_EQ(StagedPixel(show, 32, 24), green);
        EXPECT_EQ(show.Phase(), RevealPhase::revealing);
    }
}

// Either keeps the screen unseen: the display coming on in a locked session
// does not start the cycle again.
TEST(SlideshowTest, TheScreenIsSeenOnlyWithTheDisplayOnInThePresentSession)
{
    Rig rig;
    const auto show = Started(rig);
    show->DisplayPower(false);
    show->SessionPresence(false);
    show->DisplayPower(true);
    EXPECT_FALSE(show->Seen());
    EXPECT_TRUE(show->RevealTick().revealed.empty());
    show->SessionPresence(true);
    EXPECT_TRUE(show->Seen());
    EXPECT_EQ(show->RevealTick().revealed.size(), 1u);
}

// A change of picture that comes while nobody sees the screen prepares
// nothing, and waits for nothing: the first tick once seen prepares it.
TEST(SlideshowTest, AChangeWhileUnseenPreparesNothingUntilSeen)
{
    Rig rig;
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    show.DisplayPower(false);
    show.PrepareNextPicture();
    EXPECT_FALSE(show.Preparing()) << "the screen waits for a picture nobody prepares";
    EXPECT_EQ(rig.worksStarted, 0);
    show.DisplayPower(true);
    show.RevealTick();
    EXPECT_EQ(rig.worksStarted, 1);
    rig.HandOver(show);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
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
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp", L"red.bmp"}))
        << "read again, or the next picture not prepared";
    EXPECT_EQ(rig.worksStarted, 3) << "staged anew once, then the next picture";
    EXPECT_FALSE(show.Preparing());
    ASSERT_EQ(show.Stages().size(), 1u);
    EXPECT_EQ(show.Stages()[0].area, (base::Rect{0, 0, 800, 600}));
    EXPECT_EQ(StagedPixel(show, 400, 300), green);
    EXPECT_EQ(show.ChosenFile(), L"green.bmp");
    EXPECT_EQ(show.NextPictureIndex(), 0);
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
    show.RevealTick();
    rig.HandOver(show);
    NextTurn(rig, show);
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
