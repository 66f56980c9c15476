// The saver's slideshow with its preparations on workers, as the saver runs
// them: what only a worker that storage holds shows. Also run under
// ThreadSanitizer (build/native-tsan).

#include "show/slideshow.h"

#include "tests/native/slideshow_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace show;
using slideshow_test::Rig;
using slideshow_test::WorkOn;

namespace {

constexpr std::uint32_t green = 0x00FF00;
constexpr std::uint32_t red = 0xFF0000;

// Ten display changes while storage holds the picture's read: none starts a
// second read of the file, and once the read is let through, the picture
// comes staged for the monitors as they are then, and the next is prepared.
TEST(SlideshowThreadsTest, DisplayChangesDuringAHeldReadStartNoSecondRead)
{
    Rig rig(WorkOn::workers);
    rig.SetPictures({rig.Add(L"green.bmp", green, 40, 30), rig.Add(L"red.bmp", red)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    rig.held.loading.Hold();
    show.PrepareNextPicture();
    ASSERT_TRUE(rig.held.loading.Reached(1));

    const ScreenLayout layouts[] = {{{0, 0, 1824, 768}, {{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
                                    {{0, 0, 800, 600}, {{0, 0, 800, 600}}}};
    for (int change = 0; change < 10; ++change) {
        rig.layout = layouts[change % 2];
        show.DisplayChanged();
    }
    rig.held.loading.Open();
    for (int handOver = 0; handOver < 5 && show.Preparing(); ++handOver)
        rig.HandOver(show);
    ASSERT_FALSE(show.Preparing());
    ASSERT_TRUE(base::WaitForWorkers(std::chrono::seconds(20)));
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp", L"red.bmp"}))
        << "a second read started, or the next picture was not prepared";
    ASSERT_EQ(show.Stages().size(), 1u);
    EXPECT_EQ(show.Stages()[0].area, (base::Rect{0, 0, 800, 600}));
    EXPECT_EQ(show.Stages()[0].staged.View().Row(300)[400] & 0xFFFFFF, green);
    EXPECT_EQ(show.Phase(), RevealPhase::revealing);
}

// Storage holds the next picture's read past its turn: the built-in
// picture takes that turn and the cycle goes on; once the read is let
// through, that picture comes at the next change, its file read once.
TEST(SlideshowThreadsTest, APictureHeldPastItsTurnComesAtALaterChangeReadOnce)
{
    Rig rig(WorkOn::workers);
    rig.SetPictures({rig.Add(L"green.bmp", green), rig.Add(L"asleep.bmp", red)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    rig.held.loading.HoldAfter(1);
    show.PrepareNextPicture();
    rig.HandOver(show);
    ASSERT_TRUE(rig.held.loading.Reached(2)) << "asleep.bmp was not prepared ahead";

    for (int tick = 0; tick < 100 && show.Phase() != RevealPhase::pausing; ++tick)
        show.RevealTick();
    show.PauseElapsed();
    show.RevealTick();
    show.RevealTick();
    ASSERT_TRUE(show.Preparing());
    rig.clock += pictureTurnLimit;
    show.TurnLimitTick();
    rig.HandOver(show);
    ASSERT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(show.Stages()[0].staged.View().Row(24)[32] & 0xFFFFFF, slideshow_test::builtInBlue);

    ASSERT_TRUE(rig.held.loading.Reached(3)) << "the cycle did not go on";
    rig.held.loading.Open();
    ASSERT_TRUE(rig.Announced(4));  // green.bmp's and asleep.bmp's
    rig.HandOver(show);
    for (int tick = 0; tick < 100 && show.Phase() != RevealPhase::pausing; ++tick)
        show.RevealTick();
    show.PauseElapsed();
    show.RevealTick();
    show.RevealTick();
    if (show.Preparing()) rig.HandOver(show);  // staged anew from what was read
    ASSERT_EQ(show.Phase(), RevealPhase::revealing);
    EXPECT_EQ(show.Stages()[0].staged.View().Row(24)[32] & 0xFFFFFF, red);
    EXPECT_EQ(show.ChosenFile(), L"asleep.bmp");
    show.StopPreparation();
    ASSERT_TRUE(base::WaitForWorkers(std::chrono::seconds(20)));
    EXPECT_EQ(rig.held.Loads(), std::vector<std::wstring>({L"green.bmp", L"asleep.bmp", L"green.bmp"}));
}

// The saver ends while storage holds the read: nothing comes of it.
TEST(SlideshowThreadsTest, APreparationStoppedDuringAHeldReadHandsNothingOver)
{
    Rig rig(WorkOn::workers);
    rig.SetPictures({rig.Add(L"green.bmp", green)});
    Slideshow show(rig.settings, rig.Seams());
    show.CoverScreenFirst();
    rig.held.loading.Hold();
    show.PrepareNextPicture();
    ASSERT_TRUE(rig.held.loading.Reached(1));
    show.StopPreparation();
    EXPECT_FALSE(show.Preparing());
    EXPECT_FALSE(rig.checking);
    rig.held.loading.Open();
    ASSERT_TRUE(base::WaitForWorkers(std::chrono::seconds(20)));
    EXPECT_FALSE(rig.Announced(1, std::chrono::milliseconds(0))) << "a stopped preparation said it was ready";
}

}  // namespace
