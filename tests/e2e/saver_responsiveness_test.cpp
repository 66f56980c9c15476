// A large picture takes seconds to decode; the user's input ends the saver
// within moments all the same, however far the decoding has got, and the
// settings dialog answers while its preview of such a picture is decoded.
// The tests make their own pictures: noisy, so that they are slow to
// decode, and legitimate in every respect.

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace e2e;

namespace {

constexpr Rgb black{0, 0, 0};

// A photo-like gradient under heavy noise, quality 98 (nearly every
// coefficient to decode). Its chroma is sampled four times coarser across
// (4:1:1, as DV cameras wrote it): such rows are read, never skipped, so
// every row of the picture is decoded and preparing it takes seconds on a
// quiet machine too.
void WriteNoisyJpeg(const std::wstring& path, int width, int height, bool progressive)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr) << Narrow(path);
    std::uint32_t noise = 2463534242u;
    test_support::WriteJpeg(
        file, width, height, test_support::JpegInput::rgb,
        {.quality = 98, .lumaH = 4, .lumaV = 1, .progressive = progressive}, [&](int y, std::uint8_t* row) {
            for (int x = 0; x < width; ++x) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int base = 60 + 120 * y / height;
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = static_cast<std::uint8_t>(base + 40 * c * x / width + ((noise >> (8 * c)) & 63));
            }
        });
    std::fclose(file);
}

struct Picture {
    const char* label;
    int width;
    int height;
    bool progressive;
    std::wstring path;
};

class Responsiveness : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TempFolder>();
        pictures_ = {{"16000 x 12000 baseline", 16000, 12000, false, folder_->File(L"baseline.jpg")},
                     {"8000 x 6000 progressive", 8000, 6000, true, folder_->File(L"progressive.jpg")}};
        for (const Picture& p : pictures_)
            WriteNoisyJpeg(p.path, p.width, p.height, p.progressive);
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

    static void RestMouse()
    {
        MoveMouseTo(500, 400);
        SetCursorPos(500, 400);
        Pause(200ms);
    }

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

}  // namespace

// Without input, each picture takes well over a second to appear: the
// preparation the input below has to cut through.
TEST_F(Responsiveness, TheTestPicturesTakeOverASecondToPrepare)
{
    for (const Picture& picture : pictures_) {
        SCOPED_TRACE(picture.label);
        ShowOnly(picture);
        RestMouse();
        SaverProcess saver = StartSaver();
        const ULONGLONG shown = GetTickCount64();
        const long long appeared = MillisecondsUntil(
                                       shown, [] { return !ScreenIsBlack(); }, 60s)
                                       .value_or(-1);
        printf("%s: the picture appeared %lld ms after the window\n", picture.label, appeared);
        EXPECT_GT(appeared, 1200) << "too fast to show that input is handled while a picture is prepared";
        MoveMouseTo(530, 400);
        EXPECT_EQ(saver.WaitExit(5s), 0u);
    }
}

// One second after the start, while the picture is prepared, a key or a
// movement of 11 pixels ends the saver: its window goes within 0.2 s and
// the process ends with code 0. A key is timed from SendInput. A movement
// is made in the X server (as a mouse makes it) by a program that first
// has to start: it is timed from when Wine has taken the move (the cursor
// position has changed), and from before the program started, against a
// bound of a second that a saver deaf until the picture is ready misses.
TEST_F(Responsiveness, InputEndsTheSaverWhileAPictureIsPrepared)
{
    struct Action {
        const char* label;
        bool isMove;
    };
    const Action actions[] = {{"a key", false}, {"11 pixels", true}};
    for (const Picture& picture : pictures_) {
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(picture.label) + ", " + action.label);
            ShowOnly(picture);
            RestMouse();
            const ULONGLONG started = GetTickCount64();
            SaverProcess saver = StartSaver();
            const HWND window = saver.FindTopWindow(ByClass(L"TForm1"));
            Pause(Ms(std::max<long long>(0, 1000 - static_cast<long long>(GetTickCount64() - started))));
            ASSERT_TRUE(ScreenIsBlack()) << "the picture is already shown: nothing left to cut through";
            const ULONGLONG before = GetTickCount64();
            ULONGLONG start = before;
            if (action.isMove) {
                MoveMouseTo(511, 400);
                start = GetTickCount64() - 30;  // MoveMouseTo waits 30 ms once the move has arrived
            } else {
                PressKey(VK_SHIFT);
            }
            const long long gone = MillisecondsUntil(
                                       start, [&] { return !IsWindow(window); }, 10s)
                                       .value_or(-1);
            const long long ended = MillisecondsUntil(
                                        start, [&] { return !saver.Running(); }, 10s)
                                        .value_or(-1);
            const long long goneSinceBefore = gone < 0 ? -1 : gone + static_cast<long long>(start - before);
            printf(
                "%s, %s: window gone after %lld ms (%lld ms from before the move began), process ended "
                "after %lld ms\n",
                picture.label, action.label, gone, goneSinceBefore, ended);
            EXPECT_GE(gone, 0) << "the window is still there";
            EXPECT_LE(gone, 200);
            EXPECT_LE(goneSinceBefore, 1000);
            EXPECT_EQ(saver.WaitExit(5s), 0u);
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
// and all the while the dialog answers a message within 0.1 s. Then the
// preview shows it: the picture's middle is grey-blue (blue rises by 40 from
// left to right, red does not; both rise with the rows), no longer red.
TEST_F(Responsiveness, TheSettingsDialogAnswersWhileItsPreviewIsDecoded)
{
    const Picture& large = pictures_[0];
    const std::wstring small = folder_->File(L"red.bmp");
    WriteBmp(small, 160, 120, Rgb{255, 0, 0});
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
                               std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
        registry_.SetDword(name, static_cast<DWORD>(value));
    registry_.SetString(L"Image0", small);
    registry_.SetString(L"Image1", large.path);

    settings::SettingsDialog dialog;
    dialog.Select(0);
    ASSERT_TRUE(WaitUntil([&] { return MiddleOf(Capture::Window(dialog.Preview())).r > 250; }, 5s))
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
    EXPECT_LE(worst, 100);
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_GT(shown.b - shown.r, 20) << "not the large picture's middle";
    EXPECT_THAT(dialog.process.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
}
