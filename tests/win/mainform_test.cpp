// The saver window's picture preparation, driven directly: what it does with
// settings and lists that only another tool or a failed read can leave,
// with pictures that cannot be shown, with monitors that change, and while
// a picture is still being prepared on the worker.

#include "mainform/mainform.h"
#include "settingform/settings.h"
#include "settingform/settings_store.h"
#include "win/application.h"

#include "registry_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/win_support.h"
#include "tests/win/box_watcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>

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

// Picture files whose reading waits until the test lets it on, as a
// network drive that is waking up does; it counts the loads begun.
class HeldFiles {
public:
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // The `count`th load has begun.
    bool Begun(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return loads_ >= count; });
    }
    int Loads()
    {
        std::lock_guard lock(mutex_);
        return loads_;
    }
    std::vector<std::wstring> Files()
    {
        std::lock_guard lock(mutex_);
        return files_;
    }

    static PictureSources Sources()
    {
        PictureSources sources = SystemPictureSources();
        sources.load = [load = sources.load](const std::wstring& path, win::Picture& holder,
                                             const win::KeepGoing& keepGoing) {
            instance->Wait(path);
            load(path, holder, keepGoing);
        };
        return sources;
    }
    static inline HeldFiles* instance = nullptr;

private:
    void Wait(const std::wstring& path)
    {
        std::unique_lock lock(mutex_);
        ++loads_;
        files_.push_back(path);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int loads_ = 0;
    std::vector<std::wstring> files_;
};

class SaverWindowTest : public testing::Test {
protected:
    SaverWindowTest() : key_(SettingsKey), folder_(L"velanto-mainform-test") {}
    ~SaverWindowTest() override
    {
        held_.Release();
        win::Application::Get().DestroyForms();
        Form1 = nullptr;
        QueryScreenLayout = SystemScreenLayout;
        SaverPictureSources = SystemPictureSources;
        EXPECT_TRUE(WaitForPreparationWorkers(std::chrono::seconds(10)));
        HeldFiles::instance = nullptr;
    }

    // The saver window, its first picture still being prepared.
    void StartSaverWindow() { win::Application::Get().CreateForm(Form1); }
    // The saver window, its first picture handed over.
    void CreateSaverWindow()
    {
        StartSaverWindow();
        WaitForHandOver();
    }

    // Pictures are read from HeldFiles, which the test may hold.
    void ReadThroughHeldFiles()
    {
        HeldFiles::instance = &held_;
        SaverPictureSources = HeldFiles::Sources;
    }

    // Handles the window's messages until the picture being prepared has
    // been handed over.
    static void WaitForHandOver()
    {
        const ULONGLONG start = GetTickCount64();
        MSG msg;
        while (PicturePreparing() && GetTickCount64() - start < 30000) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(1);
        }
        ASSERT_FALSE(PicturePreparing()) << "no hand-over within 30 s";
    }

    static void PrepareAndWait()
    {
        PrepareNextPicture();
        WaitForHandOver();
    }

    // A one-colour 24-bit bitmap file.
    std::wstring WriteBitmap(const std::wstring& name, int width, int height, COLORREF colour)
    {
        const std::uint32_t pixel = win::Bgr(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        return Write(name, test_support::Bmp24(test_support::Filled(width, height, pixel)));
    }

    std::wstring Write(const std::wstring& name, const std::vector<std::uint8_t>& bytes)
    {
        return folder_.Write(name, bytes);
    }

    static COLORREF StagedPixel(int x, int y, size_t monitor = 0)
    {
        return Monitors[monitor].staged.View().Row(y)[x] & 0xFFFFFF;
    }

    // The staged picture of the first monitor, colours only.
    static std::vector<std::uint32_t> StagedPicture()
    {
        win::ConstPixelView staged = std::as_const(Monitors[0].staged).View();
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < staged.height; ++y)
            for (int x = 0; x < staged.width; ++x)
                pixels.push_back(staged.Row(y)[x] & 0xFFFFFF);
        return pixels;
    }

    // Runs reveal ticks until every tile of every monitor is shown.
    static void RevealAll()
    {
        for (int tick = 0; tick < 100000 && RevealState == rsRevealing; ++tick)
            Form1->Timer1Timer();
    }

    ScratchKey key_;
    TempFolder folder_;
    box_test::AppTitle title_{boxTitle};
    box_test::BoxWatcher boxes_{boxTitle};
    HeldFiles held_;
};

TEST_F(SaverWindowTest, CreationStagesTheBuiltInPictureWithDefaults)
{
    StartSaverWindow();
    ASSERT_NE(Form1, nullptr);
    EXPECT_TRUE(IsWindowVisible(Form1->Handle())) << "the window covers the screen before the message loop runs";
    EXPECT_TRUE(PicturePreparing()) << "the first picture is prepared on the worker";
    EXPECT_FALSE(Form1->Timer1.Enabled()) << "no tick while the picture is prepared";
    EXPECT_FALSE(PictureReady);
    EXPECT_EQ(BackBuffer->Width(), ScreenWidth) << "the screen is covered at once";
    WaitForHandOver();
    EXPECT_EQ(ScreenWidth, GetSystemMetrics(SM_CXSCREEN));
    ASSERT_EQ(Monitors.size(), 1u);
    EXPECT_EQ(Monitors[0].staged.Width(), ScreenWidth);
    EXPECT_EQ(Monitors[0].staged.Height(), ScreenHeight);
    EXPECT_EQ(BackBuffer->Height(), ScreenHeight);
    EXPECT_EQ(std::vector<std::int32_t>({PlayOrder, TileWidth, TileHeight, Interval, Pause}),
              std::vector<std::int32_t>({0, 32, 32, 2500, 1500}));
    EXPECT_EQ(Monitors[0].tiles.size(), static_cast<size_t>(((ScreenWidth + 31) / 32) * ((ScreenHeight + 31) / 32)));
    EXPECT_TRUE(PictureReady);
    EXPECT_EQ(RevealState, rsRevealing);
    EXPECT_EQ(NextImageIndex, 0) << "the built-in picture does not advance the index";
    EXPECT_TRUE(Form1->Timer1.Enabled());
    EXPECT_EQ(Form1->Timer1.Interval(), 2500u);
    EXPECT_EQ(Form1->Timer2.Interval(), 1500u);
    EXPECT_FALSE(Form1->Timer2.Enabled());
    EXPECT_NE(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), 0u) << "a picture is staged";
    EXPECT_EQ(BackBuffer->Pixels().Row(ScreenHeight / 2)[ScreenWidth / 2] & 0xFFFFFF, 0u) << "BackBuffer is black";
}

// Tiles of any size: the grid stays within one tile per pixel, and a tile
// far larger than the screen shows only its part on the screen.
TEST_F(SaverWindowTest, TileSizesOutsideTheDialogsRangeStayBounded)
{
    CreateSaverWindow();
    struct Row {
        std::int32_t width, height;
        size_t tiles;
    };
    const Row rows[] = {
        {0, 0, static_cast<size_t>(ScreenWidth) * ScreenHeight},
        {-5, 64, static_cast<size_t>(ScreenWidth) * ((ScreenHeight + 63) / 64)},
        {2147483647, 2147483647, 1},
    };
    for (const Row& row : rows) {
        TileWidth = row.width;
        TileHeight = row.height;
        PrepareAndWait();
        EXPECT_EQ(Monitors[0].tiles.size(), row.tiles) << row.width << " x " << row.height;
    }
    RevealState = rsRevealing;
    Form1->Timer1Timer();
    EXPECT_TRUE(Monitors[0].tiles.empty());
    const int x = ScreenWidth - 1, y = ScreenHeight - 1;
    EXPECT_EQ(BackBuffer->Pixels().Row(y)[x] & 0xFFFFFF, StagedPixel(x, y)) << "the one tile is revealed";
}

TEST_F(SaverWindowTest, AnIndexPastTheListTakesTheBuiltInPicture)
{
    CreateSaverWindow();
    const std::wstring red = WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0));
    const std::wstring blue = WriteBitmap(L"blue.bmp", 8, 8, RGB(0, 0, 255));
    // What a read that failed among the paths leaves: a count of 4, two paths.
    ImageFiles = {red, blue};
    ImageCount = 4;
    NextImageIndex = 0;
    struct Turn {
        std::wstring file;
        COLORREF centre;
        std::int32_t next;
    };
    const Turn turns[] = {{red, RGB(0, 0, 255) /* BGR in the DIB */, 1},
                          {blue, RGB(255, 0, 0), 2},
                          {L"", 0xFFFFFFFF, 3},
                          {L"", 0xFFFFFFFF, 0},
                          {red, RGB(0, 0, 255), 1}};
    for (const Turn& turn : turns) {
        PrepareAndWait();
        EXPECT_EQ(CurrentImageFile, turn.file);
        EXPECT_EQ(NextImageIndex, turn.next);
        COLORREF centre = StagedPixel(ScreenWidth / 2, ScreenHeight / 2);
        if (turn.centre != 0xFFFFFFFF)
            EXPECT_EQ(centre, turn.centre) << testing::PrintToString(turn.file);
        else
            EXPECT_NE(centre, 0u) << "the built-in picture is staged";
    }
}

TEST_F(SaverWindowTest, RandomOrderDrawsAmongAllEntries)
{
    CreateSaverWindow();
    ImageFiles = {WriteBitmap(L"a.bmp", 4, 4, RGB(1, 2, 3)), WriteBitmap(L"b.bmp", 4, 4, RGB(4, 5, 6)),
                  WriteBitmap(L"c.bmp", 4, 4, RGB(7, 8, 9))};
    ImageCount = 3;
    PlayOrder = 1;
    std::set<std::wstring> shown;
    for (int i = 0; i < 60; ++i) {
        PrepareAndWait();
        shown.insert(CurrentImageFile);
    }
    EXPECT_EQ(shown.size(), 3u);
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
        ImageFiles = {red, row.path};
        ImageCount = 2;
        NextImageIndex = 0;
        PrepareAndWait();
        EXPECT_EQ(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), RGB(0, 0, 255)) << "red, BGR in the DIB";
        const size_t boxesBefore = boxes_.Texts().size();
        PrepareAndWait();
        EXPECT_EQ(CurrentImageFile, row.path);
        EXPECT_EQ(NextImageIndex, 0) << "the broken entry is passed";
        EXPECT_TRUE(PictureReady);
        EXPECT_TRUE(StagedPicture() == builtIn) << "the built-in picture is staged in its place";
        EXPECT_EQ(boxes_.Texts().size(), boxesBefore + 1) << "reported once the picture is handed over";
        PrepareAndWait();
        EXPECT_EQ(CurrentImageFile, red);
        PrepareAndWait();
        EXPECT_EQ(CurrentImageFile, row.path);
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
    CreateSaverWindow();
    ImageFiles = {WriteBitmap(L"green.bmp", 40, 30, RGB(0, 255, 0))};
    ImageCount = 1;
    TileWidth = TileHeight = 100;
    struct Row {
        const char* label;
        ScreenLayout layout;
        std::vector<win::Rect> inWindow;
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
    QueryScreenLayout = PresentLayout;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PresentedLayout = row.layout;
        Form1->DisplayChanged();
        RECT window;
        GetWindowRect(Form1->Handle(), &window);
        const win::Rect& screen = row.layout.virtualScreen;
        EXPECT_EQ(window.left, screen.left);
        EXPECT_EQ(window.top, screen.top);
        EXPECT_EQ(window.right - window.left, screen.width);
        EXPECT_EQ(window.bottom - window.top, screen.height);
        EXPECT_EQ(std::make_pair(ScreenWidth, ScreenHeight), std::make_pair(screen.width, screen.height));
        EXPECT_EQ(std::make_pair(BackBuffer->Width(), BackBuffer->Height()),
                  std::make_pair(screen.width, screen.height));
        EXPECT_EQ(RevealState, rsNextPicture);

        Form1->Timer1Timer();  // the next picture, for the new monitors
        WaitForHandOver();
        ASSERT_EQ(RevealState, rsRevealing);
        ASSERT_EQ(Monitors.size(), row.inWindow.size());
        for (size_t i = 0; i < Monitors.size(); ++i) {
            EXPECT_EQ(Monitors[i].area, row.inWindow[i]) << "monitor " << i;
            EXPECT_EQ(Monitors[i].staged.Width(), row.inWindow[i].width) << "monitor " << i;
            EXPECT_EQ(StagedPixel(row.inWindow[i].width / 2, row.inWindow[i].height / 2, i), RGB(0, 255, 0));
        }
        RevealAll();
        EXPECT_EQ(RevealState, rsPauseStart);
        int lit = 0;
        win::PixelView back = BackBuffer->Pixels();
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x)
                lit += (back.Row(y)[x] & 0xFFFFFF) != 0;
        int monitorArea = 0;
        for (const win::Rect& m : row.inWindow)
            monitorArea += m.width * m.height;
        EXPECT_EQ(lit, monitorArea) << "green on the monitors, black between them";
    }
}

// While a picture is prepared no tick of Timer1 is handled and no second
// preparation starts; the hand-over starts Timer1 anew.
TEST_F(SaverWindowTest, ATickDuringAPreparationStartsNoSecondOne)
{
    CreateSaverWindow();
    ReadThroughHeldFiles();
    ImageFiles = {WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0))};
    ImageCount = 1;
    held_.Hold();
    RevealState = rsNextPicture;
    Form1->Timer1Timer();
    ASSERT_TRUE(held_.Begun(1));
    EXPECT_FALSE(Form1->Timer1.Enabled());

    Form1->Timer1Timer();
    PrepareNextPicture();
    Sleep(200);
    EXPECT_EQ(held_.Loads(), 1) << "a second preparation started";
    EXPECT_EQ(RevealState, rsNextPicture) << "the state changes at the hand-over";
    EXPECT_FALSE(Form1->Timer1.Enabled());

    held_.Release();
    WaitForHandOver();
    EXPECT_EQ(held_.Loads(), 1);
    EXPECT_EQ(RevealState, rsRevealing);
    EXPECT_TRUE(Form1->Timer1.Enabled());
    EXPECT_EQ(StagedPixel(ScreenWidth / 2, ScreenHeight / 2), RGB(0, 0, 255)) << "red, BGR in the DIB";
}

// The display changes while a picture waits on storage: the same picture
// (the order does not move on twice) is prepared anew for the new monitors,
// and only that preparation is handed over.
TEST_F(SaverWindowTest, ADisplayChangeDuringAPreparationPreparesThePictureForTheNewMonitors)
{
    CreateSaverWindow();
    ReadThroughHeldFiles();
    const std::wstring green = WriteBitmap(L"green.bmp", 40, 30, RGB(0, 255, 0));
    ImageFiles = {green, WriteBitmap(L"red.bmp", 8, 8, RGB(255, 0, 0))};
    ImageCount = 2;
    NextImageIndex = 0;
    QueryScreenLayout = PresentLayout;
    PresentedLayout = {{0, 0, 1024, 768}, {{0, 0, 1024, 768}}};
    held_.Hold();
    PrepareNextPicture();
    ASSERT_TRUE(held_.Begun(1));

    PresentedLayout = {{0, 0, 1824, 768}, {{0, 0, 1024, 768}, {1024, 0, 800, 600}}};
    Form1->DisplayChanged();
    ASSERT_TRUE(held_.Begun(2));
    EXPECT_EQ(held_.Files(), std::vector<std::wstring>({green, green}));
    EXPECT_EQ(NextImageIndex, 1);
    EXPECT_EQ(std::make_pair(BackBuffer->Width(), BackBuffer->Height()), std::make_pair(1824, 768));

    held_.Release();
    WaitForHandOver();
    ASSERT_EQ(Monitors.size(), 2u);
    EXPECT_EQ(Monitors[1].area, (win::Rect{1024, 0, 800, 600}));
    EXPECT_EQ(StagedPixel(400, 300, 1), RGB(0, 255, 0));
    EXPECT_EQ(CurrentImageFile, green);
    EXPECT_EQ(NextImageIndex, 1);
    EXPECT_EQ(RevealState, rsRevealing);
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
    CreateSaverWindow();
    Interval = 0;  // the test gives the ticks
    QueryScreenLayout = PresentLayout;
    PresentedLayout = {{0, 0, 70000, 70000}, {{0, 0, 70000, 70000}}};
    Form1->DisplayChanged();
    EXPECT_EQ(boxes_.Texts(),
              std::vector<std::wstring>({L"Bitmap von 70000 x 70000 Pixeln konnte nicht angelegt werden."}));
    EXPECT_EQ(RevealState, rsNextPicture);
    EXPECT_TRUE(Form1->Timer1.Enabled()) << "the next change of picture tries again";
    for (int tick = 0; tick < 3; ++tick)
        Form1->Timer1Timer();
    EXPECT_EQ(boxes_.Texts().size(), 1u) << "reported once";
    EXPECT_FALSE(PicturePreparing());

    PresentedLayout = {{0, 0, 800, 600}, {{0, 0, 800, 600}}};
    {
        GdiExhausted exhausted;
        Form1->Timer1Timer();
        EXPECT_TRUE(BackBuffer->Empty());
        EXPECT_FALSE(PicturePreparing());
    }
    Form1->Timer1Timer();  // the same monitors, now with room for the back buffer
    WaitForHandOver();
    EXPECT_EQ(RevealState, rsRevealing);
    EXPECT_EQ(std::make_pair(BackBuffer->Width(), BackBuffer->Height()), std::make_pair(800, 600));
    ASSERT_EQ(Monitors.size(), 1u);
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

// The application hands the input its error boxes take to the saver window
// only while that window exists.
TEST_F(SaverWindowTest, TheInputWatchEndsWithTheWindow)
{
    CreateSaverWindow();
    EXPECT_EQ(win::Application::Get().InputWatch(), Form1->Handle());
    win::Application::Get().DestroyForms();
    Form1 = nullptr;
    EXPECT_EQ(win::Application::Get().InputWatch(), nullptr);
}

}  // namespace
