// A large picture takes seconds to decode; the user's input ends the saver
// within moments all the same, however far the decoding has got, and the
// settings dialog answers while its preview of such a picture is decoded.
// The tests make their own pictures (noisy_picture.h): slow to decode, and
// legitimate in every respect.

#include "tests/e2e/noisy_picture.h"
#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace e2e;

namespace {

constexpr Rgb black{0, 0, 0};

using Picture = NoisyPicture;

class Responsiveness : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TempFolder>();
        pictures_ = WriteNoisyPictures(*folder_);
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // The whole picture in one tile, shown at the first tick.
    void ShowOnly(const Picture& picture)
    {
        registry_.SetDword(L"ImageCount", 1);
        registry_.SetDword(L"PlayOrder", 0);
        registry_.SetDword(L"TileWidth", 1024);
        registry_.SetDword(L"TileHeight", 768);
        registry_.SetDword(L"Interval", 1);
        registry_.SetDword(L"Pause", 600000);
        registry_.SetString(L"Image0", picture.path);
    }

    static void RestMouse() { MoveMouseTo(500, 400); }

    static SaverProcess StartSaver()
    {
        SaverProcess saver(L"/s");
        WaitForSaverWindow(saver);
        return saver;
    }

    static inline std::unique_ptr<TempFolder> folder_;
    static inline std::vector<Picture> pictures_;
    RegistryScope registry_;
};

bool ScreenIsBlack()
{
    const Capture shot = Capture::Screen();
    for (int y : {100, 384, 700})
        for (int x : {100, 512, 900})
            if (shot.At(x, y) != black) return false;
    return true;
}

// Milliseconds from `since` until `done`; -1 when it did not come within a
// minute.
long long Took(ULONGLONG since, const std::function<bool()>& done)
{
    return MillisecondsUntil(since, done, 60s).value_or(-1);
}

}  // namespace

// The user's input while the picture is prepared ends the saver: its window
// goes, and the process ends with code 0, however far the decoding has got.
// A saver deaf until the picture is ready would keep its window for the rest
// of the preparation. The quicker picture is first shown without input,
// which measures that time on this machine as it is now (over a second:
// enough to cut through; the larger picture takes longer), and the window
// must go within a tenth of it. A key is timed from SendInput; a movement,
// made in the X server by a program that first has to start, from when
// Wine has taken it. The figures themselves are measured by
// bench/wine/saver_bench.
TEST_F(Responsiveness, InputEndsTheSaverWhileAPictureIsPrepared)
{
    const Picture& quicker = pictures_[1];
    ShowOnly(quicker);
    RestMouse();
    long long preparation = -1;
    {
        SaverProcess saver = StartSaver();
        preparation = Took(GetTickCount64(), [] { return !ScreenIsBlack(); });
        ASSERT_GE(preparation, 0) << "the picture never came";
        ASSERT_GT(preparation, 1200) << "too fast to show that input is handled while a picture is prepared";
        MoveMouseTo(530, 400);
        EXPECT_EQ(saver.WaitExit(), 0u);
    }
    struct Action {
        const char* label;
        bool isMove;
    };
    const Action actions[] = {{"a key", false}, {"11 pixels", true}};
    for (const Picture& picture : pictures_) {
        ShowOnly(picture);
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(picture.label) + ", " + action.label);
            RestMouse();
            SaverProcess saver = StartSaver();
            const HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
            ASSERT_TRUE(ScreenIsBlack()) << "the picture is already shown: nothing left to cut through";
            ULONGLONG start = GetTickCount64();
            if (action.isMove) {
                MoveMouseTo(511, 400);
                start = GetTickCount64() - 30;  // MoveMouseTo waits 30 ms once the move has arrived
            } else {
                PressKey(VK_SHIFT);
            }
            const long long gone = Took(start, [&] { return !IsWindow(window); });
            EXPECT_GE(gone, 0) << "the window is still there";
            EXPECT_LE(gone, preparation / 10)
                << quicker.label << " took " << preparation << " ms to prepare without input";
            EXPECT_EQ(saver.WaitExit(), 0u);
        }
    }
}

//--- The settings dialog ---------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The mean of each colour over the middle 40 x 40 pixels of the preview.
struct MeanColour {
    double r = 0, g = 0, b = 0;
};
MeanColour MiddleOf(const Capture& preview)
{
    MeanColour mean;
    const int left = preview.Width() / 2 - 20, top = preview.Height() / 2 - 20;
    for (int y = top; y < top + 40; ++y)
        for (int x = left; x < left + 40; ++x) {
            const Rgb pixel = preview.At(x, y);
            mean.r += pixel.r / 1600.0;
            mean.g += pixel.g / 1600.0;
            mean.b += pixel.b / 1600.0;
        }
    return mean;
}

}  // namespace

// The preview of the 16000 x 12000 picture takes its decoding's time to come,
// and all the while the dialog answers a message at once (within a tenth
// of that time: a dialog that decoded on its own thread would answer only
// after it). Then the
// preview shows it: the picture's middle is grey-blue (blue rises by 40 from
// left to right, red does not; both rise with the rows), no longer red.
TEST_F(Responsiveness, TheSettingsDialogAnswersWhileItsPreviewIsDecoded)
{
    const Picture& large = pictures_[0];
    StoreSmallThenLarge(registry_, *folder_, large.path);

    settings::SettingsDialog dialog;
    dialog.Select(0);
    ASSERT_TRUE(WaitUntil([&] { return MiddleOf(Capture::Window(dialog.Preview())).r > 250; }, kPatience))
        << "the small picture's preview did not come";
    ASSERT_EQ(settings::FocusIn(dialog.form), dialog.List()) << "the arrow key would not reach the list";

    const Clock::time_point pressed = Clock::now();
    PressKey(VK_DOWN);
    double worst = 0;
    int trips = 0;
    double shownAfter = -1;
    MeanColour shown;
    while (MillisecondsSince(pressed) < 60000) {
        DWORD_PTR result = 0;
        const Clock::time_point sent = Clock::now();
        const bool answered = SendMessageTimeoutW(dialog.form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
        worst = std::max(worst, answered ? MillisecondsSince(sent) : 5000.0);
        ++trips;
        shown = MiddleOf(Capture::Window(dialog.Preview()));
        if (shown.r < 250) {
            shownAfter = MillisecondsSince(pressed);
            break;
        }
        Sleep(10);
    }
    printf(
        "settings dialog, %s: preview shown after %.0f ms; worst of %d round trips meanwhile %.1f ms; the "
        "preview's middle r %.0f, g %.0f, b %.0f\n",
        large.label, shownAfter, trips, worst, shown.r, shown.g, shown.b);
    ASSERT_GE(shownAfter, 0) << "the preview still shows the small picture";
    EXPECT_GT(shownAfter, 500) << "too fast to show that the dialog answers while the picture is decoded";
    // A dialog that decoded on its own thread would answer once, after the
    // whole decoding; the round trips (bench/wine/saver_bench measures
    // them) stand far below that.
    EXPECT_LE(worst, shownAfter / 10);
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_GT(shown.b - shown.r, 20) << "not the large picture's middle";
    EXPECT_THAT(dialog.process.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(kPatience), 0u);
}
