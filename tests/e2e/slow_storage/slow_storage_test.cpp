// The only picture lies on a drive whose reads wait 10 s each (a network
// drive that is waking up, a placeholder of a cloud-synced folder that is
// fetched when first read): slow_drive.py, mounted for these tests, which
// logs how each read ends. The saver covers the screen at once, a key, a
// movement of 11 pixels or a click ends it while the read still waits, and
// without input the picture comes once the drive has answered. The settings
// dialog, whose preview reads the picture, answers while that read waits.
// Display changes and clicks while the read waits start no second read of
// the file (a read Wine cannot cancel keeps its thread until the drive
// answers). How long a user waits meanwhile is measured in
// bench/wine/dialog_bench.cpp.
//
// A fault that waits for the read waits out the drive's 10 s. The bounds
// here are 2 s, and the drive's log says besides whether the read still
// waited when the program did what it should.

#include "tests/e2e/settings_window.h"
#include "tests/e2e/support.h"
#include "tests/support/pictures.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

using namespace e2e;

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 160, 0};
constexpr Rgb black{0, 0, 0};
constexpr POINT rest = {500, 400};

// Far below the drive's 10 s, far above what an answer takes on a busy
// machine.
constexpr Ms kBound = 2s;

// A red 160 x 120 bitmap, read in one request that waits 10 s; its path
// on the slow drive.
std::wstring PictureOnTheSlowDrive()
{
    WriteBmp(SLOW_DRIVE_FILES L"\\red.bmp", 160, 120, red);
    return SLOW_DRIVE L"\\red.bmp";
}

// The reads of the picture on the slow drive since this object was made, as
// the drive logs them (slow_drive.py): begun, answered, and given up because
// the reader's process ended. Reads of an earlier test that still wait are
// waited out first.
class DriveReads {
public:
    explicit DriveReads(const Where& where = Where::current())
    {
        WaitFor(
            "the reads of earlier tests have ended",
            [&] { return Count("begin", 0) == Count("answer", 0) + Count("give-up", 0); }, 15s,
            [&] { return Describe(); }, where);
        from_ = Log().size();
    }

    int Begun() const { return Count("begin", from_); }
    int Answered() const { return Count("answer", from_); }
    int GivenUp() const { return Count("give-up", from_); }
    int Waiting() const { return Begun() - Answered() - GivenUp(); }
    std::string Describe() const
    {
        return std::to_string(Begun()) + " reads of the picture begun, " + std::to_string(Answered()) + " answered, " +
               std::to_string(GivenUp()) + " given up";
    }

private:
    static std::string Log()
    {
        const test_support::Bytes bytes = test_support::ReadFileBytes(SLOW_DRIVE_FILES L"\\..\\reads.log");
        return std::string(bytes.begin(), bytes.end());
    }
    static int Count(const std::string& event, size_t from)
    {
        const std::string log = Log();
        std::istringstream lines(log.substr(std::min(from, log.size())));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.starts_with(event + " /red.bmp ");
        return count;
    }

    size_t from_ = 0;
};

// Waits until the read of the picture has begun and waits on the drive.
void WaitForTheRead(const DriveReads& reads, const Where& where = Where::current())
{
    WaitFor(
        "the read of the picture waits on the drive", [&] { return reads.Waiting() == 1; }, kPatience,
        [&] { return reads.Describe(); }, where);
}

// After the program that read has ended: its read was given up, not
// answered, so the program did not wait for it.
void ExpectTheReadGivenUp(const DriveReads& reads, const Where& where = Where::current())
{
    WaitFor(
        "the read of the picture has ended", [&] { return reads.Waiting() == 0; }, kPatience,
        [&] { return reads.Describe(); }, where);
    EXPECT_EQ(reads.Answered(), 0) << "the program ended only once the drive had answered its read";
    EXPECT_EQ(reads.GivenUp(), 1) << reads.Describe();
}

// The whole picture in one tile, shown at the first tick.
void ShowOnly(RegistryScope& registry, const std::wstring& path)
{
    registry.SetDword(L"ImageCount", 1);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 1024);
    registry.SetDword(L"TileHeight", 768);
    registry.SetDword(L"Interval", 1);
    registry.SetDword(L"Pause", 600000);
    registry.SetString(L"Image0", path);
}

// MoveMouseTo returns once Wine has the pointer there.
void RestMouse()
{
    MoveMouseTo(rest.x, rest.y);
    SetCursorPos(rest.x, rest.y);
}

// The red picture of the slow drive fills the screen's centre.
bool SlowPictureShown()
{
    return Capture::Screen().At(512, 384) == red;
}

// The primary display switched between 800 x 600 and 1024 x 768, as a user
// or a docking station switches it; Wine tells every window
// (WM_DISPLAYCHANGE). The X server learns of 800 x 600 first (xrandr, a
// Linux program that Wine starts). The size of the registry, 1024 x 768,
// comes back when it goes.
class DisplaySwitch {
public:
    DisplaySwitch()
    {
        test_support::ChildProcess(
            L"Z:\\bin\\sh",
            L"sh -c \"{ /usr/bin/xrandr --newmode 800x600_velanto 40 800 840 968 1056 600 601 605 "
            L"628; /usr/bin/xrandr --addmode screen 800x600_velanto; } </dev/null >/dev/null 2>&1\"",
            0)
            .Release();
    }
    DisplaySwitch(const DisplaySwitch&) = delete;
    DisplaySwitch& operator=(const DisplaySwitch&) = delete;
    // Wine takes the registry's size back, but the X server was seen left
    // at 800 x 600 after quick changes: it is told too.
    ~DisplaySwitch()
    {
        ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
        test_support::ChildProcess(L"Z:\\bin\\sh", L"sh -c \"/usr/bin/xrandr -s 1024x768 </dev/null >/dev/null 2>&1\"",
                                   0)
            .Wait(kPatience);
    }

    // True once the display has that size (the X server may not know it yet).
    bool To(int width, int height)
    {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(width);
        mode.dmPelsHeight = static_cast<DWORD>(height);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        return WaitUntil(
            [&] {
                return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) ==
                       DISP_CHANGE_SUCCESSFUL;
            },
            kPatience);
    }
};

}  // namespace

// While the worker waits for the drive, each kind of activity ends the
// saver: its window goes while the read still waits, and the process ends
// with code 0 without waiting for the read.
TEST(SlowStorage, InputEndsTheSaverWhileAReadWaits)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    const struct {
        const char* label;
        std::function<void()> act;
    } actions[] = {
        {"a key", [] { PressKey(VK_SHIFT); }},
        {"11 pixels", [] { MoveMouseTo(rest.x + 11, rest.y); }},
        {"a click", [] { Click(rest.x, rest.y); }},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.label);
        RestMouse();
        DriveReads reads;
        SaverProcess saver(L"/s");
        const HWND window = WaitForSaverWindow(saver);
        WaitForTheRead(reads);
        ASSERT_FALSE(SlowPictureShown()) << "the picture is shown while its read waits";
        action.act();
        WaitFor(
            "the saver's window gone", [&] { return !IsWindow(window); }, kBound, [&] { return reads.Describe(); });
        EXPECT_EQ(reads.Answered(), 0) << "the window went only once the drive had answered";
        EXPECT_EQ(saver.WaitExit(kBound), 0u);
        ExpectTheReadGivenUp(reads);
    }
}

// Without input the built-in picture takes the turns while the drive
// waits, then the picture is shown: the slow read ends in a picture, read
// once, not in an error.
TEST(SlowStorage, ThePictureComesOnceTheDriveHasAnswered)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    registry.SetDword(L"Pause", 1000);  // the picture that arrives late comes at a later change
    RestMouse();
    DriveReads reads;
    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);
    WaitForTheRead(reads);
    // The screen first, then the log: a picture seen must come from an
    // answer already logged.
    WaitFor(
        "the picture shown", [] { return SlowPictureShown(); }, 30s, [&] { return reads.Describe(); });
    EXPECT_EQ(reads.Answered(), 1) << "the picture came before the drive had answered its read";
    EXPECT_TRUE(AreaHasColour(Capture::Screen(), Rect(300, 200, 400, 300), red));
    EXPECT_THAT(saver.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";
    MoveMouseTo(rest.x + 20, rest.y);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// Ten display changes while the picture's read waits on the drive: the
// saver covers each new display, and the read goes on for it; no second
// read of the picture starts (each would hold a thread of the process
// until the drive answers). The saver answers all the while.
TEST(SlowStorage, DisplayChangesDuringTheReadStartNoSecondRead)
{
    RegistryScope registry;
    ShowOnly(registry, PictureOnTheSlowDrive());
    RestMouse();
    DisplaySwitch display;
    DriveReads reads;
    SaverProcess saver(L"/s");
    const HWND window = WaitForSaverWindow(saver);
    WaitForTheRead(reads);
    for (int change = 0; change < 10; ++change) {
        const bool small = change % 2 == 0;
        ASSERT_TRUE(display.To(small ? 800 : 1024, small ? 600 : 768)) << "display change " << change;
    }
    ExpectNothingFor(500ms, "a second read of the picture begins", [&] { return reads.Begun() > 1; });
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer)) << "the saver does not answer";
    EXPECT_EQ(reads.Begun(), 1) << "a display change started another read of the picture";
    EXPECT_EQ(reads.Answered(), 0) << "the drive answered before the display changes were done: too slow to show "
                                      "that they start no second read";
    MoveMouseTo(rest.x + 20, rest.y);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

//--- The settings dialog ---------------------------------------------------------

namespace {

// The dialog answers `count` messages, each within the bound, while the
// read still waits: its thread does not wait on the drive.
void ExpectAnswersWhileTheReadWaits(HWND window, const DriveReads& reads, const char* when, int count = 10,
                                    const Where& where = Where::current())
{
    for (int trip = 0; trip < count; ++trip) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kBound.count()), &answer))
            throw Failure(std::string("the dialog gave no answer within 2 s ") + when + "; " + reads.Describe(), where);
    }
    if (reads.Answered() != 0)
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the dialog answered " << when << " only once the drive had answered: " << reads.Describe();
}

// The list's selection becomes `index` within the bound, the read still waiting.
void ExpectSelectedWhileTheReadWaits(const settings::SettingsDialog& dialog, int index, const DriveReads& reads,
                                     const Where& where = Where::current())
{
    WaitFor(
        "entry " + std::to_string(index) + " selected", [&] { return dialog.SelectedWithin(kBound) == index; }, kBound,
        [&] { return reads.Describe(); }, where);
    if (reads.Answered() != 0)
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "the selection moved only once the drive had answered: " << reads.Describe();
}

bool PreviewCentreIs(const settings::SettingsDialog& dialog, Rgb colour)
{
    const Capture shot = Capture::Window(dialog.Preview());
    return shot.At(shot.Width() / 2, shot.Height() / 2) == colour;
}

}  // namespace

// A click on the picture on the slow drive starts its preview's read, which
// waits 10 s. Meanwhile the dialog answers: to messages, to the arrow keys
// that move the selection (the other picture's preview then comes, the slow
// read left behind) and back, and to Save, which saves and closes it; the
// process ends without waiting for the read.
TEST(SlowStorage, TheSettingsDialogAnswersWhileThePreviewsReadWaits)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring slow = PictureOnTheSlowDrive();
    const std::wstring local = folder.File(L"green.bmp");
    WriteBmp(local, 160, 120, green);
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 1}, std::pair{L"TileWidth", 40},
                               std::pair{L"TileHeight", 30}, std::pair{L"Interval", 300}, std::pair{L"Pause", 700}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", slow);
    registry.SetString(L"Image1", local);

    DriveReads reads;
    settings::SettingsDialog dialog;
    dialog.Select(0);
    WaitForTheRead(reads);
    ASSERT_EQ(settings::FocusIn(dialog.form), dialog.List()) << "the arrow keys would not reach the list";
    ExpectAnswersWhileTheReadWaits(dialog.form, reads, "while the preview's read waits");

    PressKey(VK_DOWN);
    ExpectSelectedWhileTheReadWaits(dialog, 1, reads);
    WaitFor(
        "the local picture's preview", [&] { return PreviewCentreIs(dialog, green); }, kPatience,
        [&] { return reads.Describe(); });
    EXPECT_EQ(reads.Answered(), 0) << "the local picture's preview waited behind the slow read";

    PressKey(VK_UP);
    ExpectSelectedWhileTheReadWaits(dialog, 0, reads);
    ExpectAnswersWhileTheReadWaits(dialog.form, reads, "with the slow picture chosen again");

    Post(dialog.Button(L"Einstellungen \u00fcbernehmen"), BM_CLICK);
    WaitFor(
        "the dialog closed", [&] { return !IsWindow(dialog.form) || !IsWindowVisible(dialog.form); }, kBound,
        [&] { return reads.Describe(); });
    EXPECT_EQ(reads.Answered(), 0) << "the dialog closed only once the drive had answered";
    EXPECT_EQ(dialog.process.WaitExit(kBound), 0u);
    ExpectTheReadGivenUp(reads);
    EXPECT_EQ(reads.Begun(), 1) << "choosing the slow picture again started another read";
    EXPECT_THAT(dialog.process.WindowsShown(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"#32770")))))
        << "no error box";

    EXPECT_EQ(registry.ReadDword(L"ImageCount"), 2u);
    EXPECT_EQ(registry.ReadString(L"Image0"), slow);
    EXPECT_EQ(registry.ReadString(L"Image1"), local);
    EXPECT_EQ(registry.ReadDword(L"PlayOrder"), 1u);
    EXPECT_EQ(registry.ReadDword(L"TileWidth"), 40u);
    EXPECT_EQ(registry.ReadDword(L"TileHeight"), 30u);
    EXPECT_EQ(registry.ReadDword(L"Interval"), 300u);
    EXPECT_EQ(registry.ReadDword(L"Pause"), 700u);
}

// Fifteen clicks between the picture on the slow drive, whose preview's read
// waits, and a local one: the local preview comes each time, and choosing
// the slow picture again takes over its read instead of starting another
// (each would hold a thread until the drive answers). The dialog answers
// all the while.
TEST(SlowStorage, ClicksDuringThePreviewsReadStartNoSecondRead)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring local = folder.File(L"green.bmp");
    WriteBmp(local, 160, 120, green);
    for (auto [name, value] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 32},
                               std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000}, std::pair{L"Pause", 1500}})
        registry.SetDword(name, static_cast<DWORD>(value));
    registry.SetString(L"Image0", PictureOnTheSlowDrive());
    registry.SetString(L"Image1", local);

    DriveReads reads;
    settings::SettingsDialog dialog;
    dialog.Select(0);
    WaitForTheRead(reads);
    for (int click = 0; click < 15; ++click) {
        SCOPED_TRACE("click " + std::to_string(click));
        const int index = click % 2 == 0 ? 1 : 0;
        dialog.Select(index);
        ExpectAnswersWhileTheReadWaits(dialog.form, reads, "between the clicks", 2);
        if (index == 1)
            WaitFor(
                "the local picture's preview", [&] { return PreviewCentreIs(dialog, green); }, kPatience,
                [&] { return reads.Describe(); });
    }
    ExpectNothingFor(500ms, "a second read of the slow picture begins", [&] { return reads.Begun() > 1; });
    EXPECT_EQ(reads.Begun(), 1) << "a click started another read of the slow picture";
    EXPECT_EQ(reads.Answered(), 0) << "the drive answered before the clicks were done: too slow to show that "
                                      "they start no second read";
    EXPECT_EQ(dialog.Selected(), 1);
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(kPatience), 0u);
    ExpectTheReadGivenUp(reads);
}
