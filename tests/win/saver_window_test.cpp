// The saver window, driven directly: what only windows show of its slideshow
// (slideshow_test.cpp has the rest, natively): its first moments, pictures
// read from real files that cannot be shown, the window and back buffer
// over monitors that change, a back buffer that GDI cannot make, a hand-over
// whose message was lost, and the owner of the error boxes.

#include "saver/saver_window.h"
#include "settings/store.h"
#include "win/application.h"

#include "registry_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/win_support.h"
#include "tests/win/box_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include <wtsapi32.h>

using namespace saver;
using namespace show;
using settings::settingsKey;

namespace {

using test_support::BuiltInPictureBytes;
using test_support::TempFolder;

constexpr wchar_t boxTitle[] = L"Velanto-Vorbereitungstest";

// The monitors a test presents in place of the system's.
ScreenLayout PresentedLayout;
ScreenLayout PresentLayout()
{
    return PresentedLayout;
}

// How a test's saver window reaches the system: the fixture sets it before
// the window is made.
SaverSystem TestSystem;

// Posts of the worker's word that fail, as in a full message queue.
std::atomic<int> LostPosts{0};
BOOL LosePost(HWND, UINT, WPARAM, LPARAM)
{
    ++LostPosts;
    return FALSE;
}

using test_support::HandleMessages;

// Handles this thread's messages until `done`, for at most 30 s; whether
// it is done.
bool HandleMessagesUntil(const std::function<bool()>& done)
{
    const ULONGLONG start = GetTickCount64();
    while (!done() && GetTickCount64() - start < 30000) {
        HandleMessages();
        Sleep(1);
    }
    return done();
}

class TestSaverWindow : public SaverWindow {
public:
    TestSaverWindow() : SaverWindow(TestSystem) {}
};

class SaverWindowTest : public testing::Test {
protected:
    SaverWindowTest() : key_(settingsKey), folder_(L"velanto-saver-window-test") { TestSystem = {}; }
    ~SaverWindowTest() override
    {
        win::Application::Get().DestroyForms();
        saver_ = nullptr;
        TestSystem = {};
        EXPECT_TRUE(base::WaitForWorkers(std::chrono::seconds(10)));
    }

    // The saver window, its first picture still being prepared.
    void StartSaverWindow()
    {
        TestSaverWindow* window = nullptr;
        win::Application::Get().CreateForm(window);
        saver_ = window;
    }
    // The saver window, its first picture handed over.
    void CreateSaverWindow()
    {
        StartSaverWindow();
        WaitForHandOver();
    }

    // Handles the window's messages until the picture being prepared has
    // been handed over.
    void WaitForHandOver()
    {
        ASSERT_TRUE(HandleMessagesUntil([&] { return !saver_->State().Preparing(); })) << "no hand-over within 30 s";
    }

    void PrepareAndWait()
    {
        saver_->PrepareNextPicture();
        WaitForHandOver();
    }
    // A picture list set while the saver runs: the picture prepared ahead
    // from the list before is shown first.
    void SetPictures(std::vector<std::wstring> pictures)
    {
        CurrentSettings().pictures = std::move(pictures);
        saver_->State().SetNextPictureIndex(0);
        PrepareAndWait();
    }

    Settings& CurrentSettings() { return saver_->State().CurrentSettings(); }
    const std::vector<MonitorStage>& Stages() { return saver_->State().Stages(); }
    RevealPhase Phase() { return saver_->State().Phase(); }
    int ScreenWidth() { return saver_->BackBuffer().Width(); }
    int ScreenHeight() { return saver_->BackBuffer().Height(); }

    // A one-colour 24-bit bitmap file.
    std::wstring WriteBitmap(const std::wstring& name, int width, int height, COLORREF colour)
    {
        const std::uint32_t pixel = imaging::Bgr(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        return Write(name, test_support::Bmp24(test_support::Filled(width, height, pixel)));
    }

    std::wstring Write(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
    {
        return folder_.Write(name, bytes);
    }

    COLORREF StagedPixel(int x, int y, size_t monitor = 0)
    {
        return Stages()[monitor].staged.View().Row(y)[x] & 0xFFFFFF;
    }

    // The staged picture of the first monitor, colours only.
    std::vector<std::uint32_t> StagedPicture()
    {
        imaging::ConstPixelView staged = Stages()[0].staged.View();
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < staged.height; ++y)
            for (int x = 0; x < staged.width; ++x)
                pixels.push_back(staged.Row(y)[x] & 0xFFFFFF);
        return pixels;
    }

    // Runs reveal ticks until every tile of every monitor is shown.
    void RevealAll()
    {
        for (int tick = 0; tick < 100000 && Phase() == RevealPhase::revealing; ++tick)
            saver_->OnRevealTick();
    }

    ScratchKey key_;
    TempFolder folder_;
    box_test::AppTitle title_{boxTitle};
    box_test::BoxWatcher boxes_{boxTitle};
    SaverWindow* saver_ = nullptr;
};

TEST_F(SaverWindowTest, CreationStagesTheBuiltInPictureWithDefaults)
{
    StartSaverWindow();
    ASSERT_NE(saver_, nullptr);
    EXPECT_TRUE(IsWindowVisible(saver_->Handle())) << "the window covers the screen before the message loop runs";
    EXPECT_TRUE(saver_->State().Preparing()) << "the first picture is prepared on the worker";
    EXPECT_FALSE(saver_->revealTimer.Enabled()) << "no tick while the picture is prepared";
    EXPECT_TRUE(saver_->handOver.Checking()) << "a lost hand-over is looked for";
    EXPECT_EQ(Phase(), RevealPhase::changingPicture);
    EXPECT_EQ(ScreenWidth(), GetSystemMetrics(SM_CXSCREEN)) << "the screen is covered at once";
    EXPECT_EQ(ScreenHeight(), GetSystemMetrics(SM_CYSCREEN));
    WaitForHandOver();
    ASSERT_EQ(Stages().size(), 1u);
    EXPECT_EQ(Stages()[0].staged.Width(), ScreenWidth());
    EXPECT_EQ(Stages()[0].staged.Height(), ScreenHeight());
    const Settings& settings = CurrentSettings();
    EXPECT_EQ(std::vector<std::int32_t>(
                  {settings.playOrder, settings.tileWidth, settings.tileHeight, settings.interval, settings.pause}),
              std::vector<std::int32_t>({0, 32, 32, 2500, 1500}));
    EXPECT_EQ(Stages()[0].tiles.size(),
              static_cast<size_t>(((ScreenWidth() + 31) / 32) * ((ScreenHeight() + 31) / 32)));
    EXPECT_EQ(Phase(), RevealPhase::revealing);
    EXPECT_EQ(saver_->State().NextPictureIndex(), 0) << "the built-in picture does not advance the index";
    EXPECT_TRUE(saver_->revealTimer.Enabled());
    EXPECT_EQ(saver_->revealTimer.Interval(), 2500u);
    EXPECT_EQ(saver_->pauseTimer.Interval(), 1500u);
    EXPECT_FALSE(saver_->pauseTimer.Enabled());
    EXPECT_NE(StagedPixel(ScreenWidth() / 2, ScreenHeight() / 2), 0u) << "a picture is staged";
    EXPECT_EQ(saver_->BackBuffer().Pixels().Row(ScreenHeight() / 2)[ScreenWidth() / 2] & 0xFFFFFF, 0u)
        << "the back buffer is black";
}

// The worker's message cannot be posted (a full queue): the window takes the
// prepared picture all the same, and the reveal goes on.
TEST_F(SaverWindowTest, AHandOverWhoseMessageWasLostIsStillTaken)
{
    LostPosts = 0;
    TestSystem.post = LosePost;
    StartSaverWindow();
    WaitForHandOver();
    EXPECT_GE(LostPosts, 1);
    EXPECT_EQ(Phase(), RevealPhase::revealing);
    EXPECT_TRUE(saver_->revealTimer.Enabled());
}

// A file that cannot be shown, whether the fault shows in its name, its
// header or half-way through its data: its turn shows the built-in picture
// exactly (nothing of a half-decoded picture stays) and the order moves on.
TEST_F(SaverWindowTest, ABrokenPictureTakesItsTurnWithTheBuiltInOne)
{
    CreateSaverWindow();
    const std::vector<std::uint32_t> builtIn = StagedPicture();

    const std::vector<std::uint8_t> jpeg = BuiltInPictureBytes();
    std::vector<std::uint8_t> twelveBit = jpeg;
    for (size_t i = 0; i + 4 < twelveBit.size(); ++i)
        if (twelveBit[i] == 0xFF && twelveBit[i + 1] == 0xC0) {
            twelveBit[i + 4] = 12;
            break;
        }
    const std::vector<std::uint8_t> truncated(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    const std::wstring red = WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0));
    struct Row {
        const char* label;
        std::wstring path;
    };
    const Row rows[] = {
        {"unknown extension", WriteBitmap(L"picture.gif", 8, 8, RGB(0, 255, 0))},
        {"damaged bitmap header", Write(L"bad.bmp", {'B', 'M', 1, 2, 3})},
        {"PNG named .jpg", Write(L"png.jpg", png)},
        {"12-bit frame header", Write(L"twelve.jpg", twelveBit)},
        {"data cut short", Write(L"truncated.jpg", truncated)},
        {"zero bytes", Write(L"empty.jpg", {})},
        {"a folder", folder_.MakeFolder(L"folder.jpg")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SetPictures({red, row.path});
        PrepareAndWait();
        EXPECT_EQ(StagedPixel(ScreenWidth() / 2, ScreenHeight() / 2), RGB(0, 0, 255)) << "red, BGR in the DIB";
        const size_t boxesBefore = boxes_.Texts().size();
        PrepareAndWait();
        EXPECT_EQ(saver_->State().ChosenFile(), row.path);
        EXPECT_EQ(saver_->State().NextPictureIndex(), 1) << "the broken entry is passed, red chosen next";
        EXPECT_EQ(Phase(), RevealPhase::revealing);
        EXPECT_TRUE(StagedPicture() == builtIn) << "the built-in picture is staged in its place";
        EXPECT_EQ(boxes_.Texts().size(), boxesBefore + 1) << "reported at its change";
        PrepareAndWait();
        EXPECT_EQ(saver_->State().ChosenFile(), red);
        PrepareAndWait();
        EXPECT_EQ(saver_->State().ChosenFile(), row.path);
        EXPECT_EQ(boxes_.Texts().size(), boxesBefore + 1) << "once per file and run";
    }
    const std::vector<std::wstring> texts = boxes_.Texts();
    ASSERT_EQ(texts.size(), std::size(rows));
    EXPECT_EQ(texts[0], L"Unbekannte Bilddateierweiterung (.gif)");
    EXPECT_EQ(texts[1], L"Bitmap ist ung\u00fcltig.");
}

// The display changes while the saver runs: the window covers the new
// virtual screen (also left of the primary monitor), black, at once, and the
// next picture is laid out on every new monitor; the reveal never draws
// outside the window or between monitors.
TEST_F(SaverWindowTest, ADisplayChangeCoversTheNewMonitors)
{
    PresentedLayout = SystemScreenLayout();
    TestSystem.layout = PresentLayout;
    CreateSaverWindow();
    CurrentSettings().tileWidth = CurrentSettings().tileHeight = 100;
    SetPictures({WriteBitmap(L"green.bmp", 40, 30, RGB(0, 255, 0))});
    struct Row {
        const char* label;
        ScreenLayout layout;
        std::vector<base::Rect> inWindow;
    };
    const Row rows[] = {
        {"second monitor right of the primary",
         {{0, 0, 1824, 768}, {{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
         {{0, 0, 1024, 768}, {1024, 0, 800, 600}}},
        {"second monitor left of the primary",
         {{-800, 0, 1824, 768}, {{0, 0, 1024, 768}, {-800, 100, 800, 600}}},
         {{800, 0, 1024, 768}, {0, 100, 800, 600}}},
        {"back to one", {{0, 0, 1024, 768}, {{0, 0, 1024, 768}}}, {{0, 0, 1024, 768}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PresentedLayout = row.layout;
        saver_->OnDisplayChange();
        RECT window;
        GetWindowRect(saver_->Handle(), &window);
        const base::Rect& screen = row.layout.virtualScreen;
        EXPECT_EQ(window.left, screen.left);
        EXPECT_EQ(window.top, screen.top);
        EXPECT_EQ(window.right - window.left, screen.width);
        EXPECT_EQ(window.bottom - window.top, screen.height);
        EXPECT_EQ(std::make_pair(ScreenWidth(), ScreenHeight()), std::make_pair(screen.width, screen.height));
        EXPECT_EQ(Phase(), RevealPhase::changingPicture);

        saver_->OnRevealTick();  // the next picture, for the new monitors
        WaitForHandOver();
        ASSERT_EQ(Phase(), RevealPhase::revealing);
        ASSERT_EQ(Stages().size(), row.inWindow.size());
        for (size_t i = 0; i < Stages().size(); ++i) {
            EXPECT_EQ(Stages()[i].area, row.inWindow[i]) << "monitor " << i;
            EXPECT_EQ(Stages()[i].staged.Width(), row.inWindow[i].width) << "monitor " << i;
            EXPECT_EQ(StagedPixel(row.inWindow[i].width / 2, row.inWindow[i].height / 2, i), RGB(0, 255, 0));
        }
        RevealAll();
        EXPECT_EQ(Phase(), RevealPhase::pauseStarting);
        int lit = 0;
        imaging::PixelView back = saver_->BackBuffer().Pixels();
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x)
                lit += (back.Row(y)[x] & 0xFFFFFF) != 0;
        int monitorArea = 0;
        for (const base::Rect& m : row.inWindow)
            monitorArea += m.width * m.height;
        EXPECT_EQ(lit, monitorArea) << "green on the monitors, black between them";
    }
}

// Holds every GDI object the process may still make, so that the next one
// cannot be made, until it is gone.
class GdiExhausted {
public:
    GdiExhausted()
    {
        while (objects_.size() < 100000) {
            HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
            if (!brush) break;
            objects_.push_back(brush);
        }
    }
    GdiExhausted(const GdiExhausted&) = delete;
    GdiExhausted& operator=(const GdiExhausted&) = delete;
    ~GdiExhausted()
    {
        for (HBRUSH brush : objects_)
            DeleteObject(brush);
    }

private:
    std::vector<HBRUSH> objects_;
};

// A back buffer that cannot be made (a virtual screen too large for the
// 32-bit build, or no GDI object left): reported once, and tried again at
// every change of picture until the screen can be covered, also when the
// monitors stay as they are.
TEST_F(SaverWindowTest, ABackBufferThatCannotBeMadeIsReportedOnceAndTriedAgain)
{
    PresentedLayout = SystemScreenLayout();
    TestSystem.layout = PresentLayout;
    CreateSaverWindow();
    CurrentSettings().interval = 0;  // the test gives the ticks
    PresentedLayout = {{0, 0, 70000, 70000}, {{0, 0, 70000, 70000}}};
    saver_->OnDisplayChange();
    EXPECT_EQ(boxes_.Texts(),
              std::vector<std::wstring>({L"Bitmap von 70000 x 70000 Pixeln konnte nicht angelegt werden."}));
    EXPECT_EQ(Phase(), RevealPhase::changingPicture);
    EXPECT_TRUE(saver_->revealTimer.Enabled()) << "the next change of picture tries again";
    for (int tick = 0; tick < 3; ++tick)
        saver_->OnRevealTick();
    EXPECT_EQ(boxes_.Texts().size(), 1u) << "reported once";
    EXPECT_FALSE(saver_->State().Preparing());

    PresentedLayout = {{0, 0, 800, 600}, {{0, 0, 800, 600}}};
    {
        GdiExhausted exhausted;
        saver_->OnRevealTick();
        EXPECT_TRUE(saver_->BackBuffer().Empty());
        EXPECT_FALSE(saver_->State().Preparing());
    }
    saver_->OnRevealTick();  // the same monitors, now with room for the back buffer
    WaitForHandOver();
    EXPECT_EQ(Phase(), RevealPhase::revealing);
    EXPECT_EQ(std::make_pair(ScreenWidth(), ScreenHeight()), std::make_pair(800, 600));
    ASSERT_EQ(Stages().size(), 1u);
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

// What the screen shows at a few points of the primary monitor.
std::vector<COLORREF> ScreenPixels()
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    std::vector<COLORREF> pixels;
    for (const POINT& at : {POINT{width / 2, height / 2}, POINT{5, 5}, POINT{width - 5, height - 5}})
        pixels.push_back(GetPixel(screen, at.x, at.y) & 0xFFFFFF);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Without a back buffer the window has nothing to paint from: the picture
// shown before must not stay on the screen, neither after the display change
// nor through the changes of picture that try again.
TEST_F(SaverWindowTest, ABackBufferThatCannotBeMadeLeavesTheScreenBlack)
{
    PresentedLayout = SystemScreenLayout();
    TestSystem.layout = PresentLayout;
    CreateSaverWindow();
    CurrentSettings().interval = 0;  // the test gives the ticks
    SetPictures({WriteBitmap(L"red.bmp", 40, 30, RGB(255, 0, 0))});
    PrepareAndWait();
    RevealAll();
    HandleMessages();
    const COLORREF redOnScreen = RGB(255, 0, 0);
    ASSERT_EQ(ScreenPixels(), std::vector<COLORREF>(3, redOnScreen)) << "the red picture is shown";

    PresentedLayout = {{0, 0, 70000, 70000}, {{0, 0, 70000, 70000}}};
    saver_->OnDisplayChange();
    HandleMessages();
    EXPECT_EQ(ScreenPixels(), std::vector<COLORREF>(3, RGB(0, 0, 0))) << "after the display change";
    for (int tick = 0; tick < 3; ++tick) {
        saver_->OnRevealTick();
        HandleMessages();
        EXPECT_EQ(ScreenPixels(), std::vector<COLORREF>(3, RGB(0, 0, 0))) << "change of picture " << tick;
    }
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

//--- The turn limit and nobody watching ------------------------------------------------

// Picture loads that wait until the test lets them through, as storage that
// sleeps; counted by file.
class HeldLoads {
public:
    HeldLoads() : open_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    HeldLoads(const HeldLoads&) = delete;
    HeldLoads& operator=(const HeldLoads&) = delete;
    ~HeldLoads()
    {
        Open();
        CloseHandle(open_);
    }

    void Open() { SetEvent(open_); }
    int LoadsOf(const std::wstring& path)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(loads_.begin(), loads_.end(), path));
    }
    // The system's sources, each load of a file waiting until Open.
    show::PictureSources Around(show::PictureSources inner)
    {
        inner.load = [this, load = inner.load](const std::wstring& path, imaging::Picture& holder,
                                               const base::KeepGoing& keepGoing) {
            {
                std::lock_guard lock(mutex_);
                loads_.push_back(path);
            }
            while (WaitForSingleObject(open_, 10) == WAIT_TIMEOUT)
                if (!keepGoing()) throw base::Stopped();
            load(path, holder, keepGoing);
        };
        return inner;
    }

private:
    HANDLE open_;
    std::mutex mutex_;
    std::vector<std::wstring> loads_;
};

// The next picture's read waits past its turn: the turn limit's timer gives
// that turn to the built-in picture 3 s after the change, and the picture,
// once read, is shown at the next change, read once.
TEST_F(SaverWindowTest, APictureThatStorageHoldsLeavesItsTurnToTheBuiltInPicture)
{
    HeldLoads held;
    TestSystem.pictures = held.Around(SystemPictureSources());
    CreateSaverWindow();
    const std::vector<std::uint32_t> builtIn = StagedPicture();
    const std::wstring red = WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0));
    SetPictures({red});

    const ULONGLONG changed = GetTickCount64();
    saver_->PrepareNextPicture();
    ASSERT_TRUE(saver_->State().Preparing());
    EXPECT_TRUE(saver_->turnLimitTimer.Enabled());
    EXPECT_LE(saver_->turnLimitTimer.Interval(), 3000u);
    EXPECT_FALSE(saver_->revealTimer.Enabled()) << "no tick while the screen waits";
    WaitForHandOver();
    const ULONGLONG waited = GetTickCount64() - changed;
    EXPECT_GE(waited, 2900u) << "the built-in picture came before the limit";
    EXPECT_EQ(Phase(), RevealPhase::revealing);
    EXPECT_EQ(saver_->State().ChosenFile(), L"");
    EXPECT_TRUE(StagedPicture() == builtIn);
    EXPECT_FALSE(saver_->turnLimitTimer.Enabled());

    held.Open();
    // The read comes as the next picture: nothing is in flight any more.
    ASSERT_TRUE(HandleMessagesUntil([&] { return !saver_->handOver.Checking(); }))
        << "the held read did not come within 30 s";
    PrepareAndWait();
    EXPECT_EQ(saver_->State().ChosenFile(), red);
    EXPECT_EQ(StagedPixel(ScreenWidth() / 2, ScreenHeight() / 2), RGB(0, 0, 255)) << "red, BGR in the DIB";
    EXPECT_EQ(held.LoadsOf(red), 1);
}

// What the system tells the window of the display's state and the
// session's: while nobody can see the screen every timer stands still; the
// reveal goes on, and the pause goes on for what was left of it, once the
// screen is seen again.
TEST_F(SaverWindowTest, NobodySeeingTheScreenHoldsEveryTimer)
{
    // GUID_CONSOLE_DISPLAY_STATE, and GUID_MONITOR_POWER_ON of older systems.
    constexpr GUID displayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    constexpr GUID monitorPower = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    const auto display = [this](const GUID& setting, DWORD state) {
        struct {
            POWERBROADCAST_SETTING head;
            DWORD rest;
        } message{};
        message.head.PowerSetting = setting;
        message.head.DataLength = sizeof(DWORD);
        std::memcpy(message.head.Data, &state, sizeof state);
        return SendMessageW(saver_->Handle(), WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                            reinterpret_cast<LPARAM>(&message.head));
    };
    const auto session = [this](WPARAM event) { SendMessageW(saver_->Handle(), WM_WTSSESSION_CHANGE, event, 0); };
    struct Row {
        const char* label;
        std::function<void()> away, back;
    };
    const Row rows[] = {
        {"display off", [&] { EXPECT_EQ(display(displayState, 0), TRUE); }, [&] { display(displayState, 1); }},
        {"display off, then dimmed", [&] { display(displayState, 0); }, [&] { display(displayState, 2); }},
        {"monitor off (older systems)", [&] { display(monitorPower, 0); }, [&] { display(monitorPower, 1); }},
        {"session locked", [&] { session(WTS_SESSION_LOCK); }, [&] { session(WTS_SESSION_UNLOCK); }},
        {"console left, then a remote connection", [&] { session(WTS_CONSOLE_DISCONNECT); },
         [&] { session(WTS_REMOTE_CONNECT); }},
        {"locked, the display off and on",
         [&] {
             session(WTS_SESSION_LOCK);
             display(displayState, 0);
             display(displayState, 1);
         },
         [&] { session(WTS_SESSION_UNLOCK); }},
    };
    CreateSaverWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(Phase(), RevealPhase::revealing);
        ASSERT_TRUE(saver_->revealTimer.Enabled());
        const size_t tiles = Stages()[0].tiles.size();
        row.away();
        EXPECT_FALSE(saver_->State().Seen());
        EXPECT_FALSE(saver_->revealTimer.Enabled()) << "the reveal goes on unseen";
        saver_->OnRevealTick();  // one queued before
        EXPECT_EQ(Stages()[0].tiles.size(), tiles);
        row.back();
        EXPECT_TRUE(saver_->State().Seen());
        EXPECT_TRUE(saver_->revealTimer.Enabled()) << "the reveal stands still";
    }

    RevealAll();
    saver_->OnRevealTick();
    ASSERT_EQ(Phase(), RevealPhase::pausing);
    ASSERT_TRUE(saver_->pauseTimer.Enabled());
    rows[0].away();
    EXPECT_FALSE(saver_->pauseTimer.Enabled()) << "the pause goes on unseen";
    rows[0].back();
    EXPECT_TRUE(saver_->pauseTimer.Enabled());
    EXPECT_LE(saver_->pauseTimer.Interval(), 1500u);
}

// The application's error boxes stand over the saver window and hand it the
// input they take only while that window exists.
TEST_F(SaverWindowTest, TheWindowOwnsTheErrorBoxesUntilItEnds)
{
    CreateSaverWindow();
    EXPECT_EQ(win::Application::Get().BoxOwner(), saver_->Handle());
    win::Application::Get().DestroyForms();
    saver_ = nullptr;
    EXPECT_EQ(win::Application::Get().BoxOwner(), nullptr);
}

}  // namespace
