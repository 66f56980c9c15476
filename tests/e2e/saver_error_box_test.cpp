// An error box never stands between the user and the saver: while one is
// shown, a key, a mouse button or a movement of more than 10 pixels still
// ends the saver (after the password check where one is enabled), and the
// box goes with it. The box stands above the black window, on the primary
// screen, and does not end the saver by itself. The settings mode gives the
// host's window back on every way out.
//
// The box comes from a setting stored as text where a number belongs, which
// the saver reports while it runs on.

#include "tests/doubles/password/password_double.h"
#include "tests/e2e/support.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace e2e;
namespace pd = password_double;

namespace {

constexpr POINT start = {500, 400};
constexpr wchar_t boxCaption[] = L"Velanto-Saver";
const std::wstring boxText = L"Konnte Daten f\u00fcr 'Pause' nicht holen.";

// Settings that read well up to "Pause", which is text.
void StoreBadPause(RegistryScope& registry)
{
    registry.SetDword(L"ImageCount", 0);
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", 64);
    registry.SetDword(L"TileHeight", 64);
    registry.SetDword(L"Interval", 50);
    registry.SetString(L"Pause", L"lang");
}

int ZIndex(const std::vector<WindowInfo>& windows, HWND hwnd)
{
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].hwnd == hwnd) return static_cast<int>(i);
    return -1;
}

// Starts the saver with the pointer at rest and waits for its error box,
// which must cover nothing but the black saver window.
struct SaverWithBox {
    explicit SaverWithBox(RegistryScope& registry, const Where& where = Where::current())
        : stored((StoreBadPause(registry), true)), saver(L"/s", where)
    {
        box = saver.WaitForMessageBox(boxCaption, kPatience, where).Hwnd();
        window = saver.WaitForWindow(ByClass(L"TForm1").Visible(), kPatience, where);
        // The box has enabled its owner again, which so takes the mouse.
        WaitFor(
            "the saver window enabled under its box", [&] { return IsWindowEnabled(window) != FALSE; }, kPatience, {},
            where);
    }
    bool stored;
    SaverProcess saver;
    HWND box = nullptr;
    HWND window = nullptr;
};

}  // namespace

TEST(SaverErrorBox, StandsAboveTheBlackWindowOnThePrimaryScreenAndEndsNothingByItself)
{
    RegistryScope registry;
    MoveMouseTo(start.x, start.y);
    SaverWithBox run(registry);

    EXPECT_EQ(Narrow(MessageBoxWindow(run.box).Text()), Narrow(boxText));
    const auto windows = TopLevelWindows(run.saver.Id());
    EXPECT_LT(ZIndex(windows, run.box), ZIndex(windows, run.window))
        << "the box is beneath the saver window: " << testing::PrintToString(windows);
    const WindowInfo box = DescribeWindow(run.box);
    const SIZE screen = ScreenSize();
    EXPECT_TRUE(box.rect.left >= 0 && box.rect.top >= 0 && box.rect.right <= screen.cx && box.rect.bottom <= screen.cy)
        << testing::PrintToString(box);

    // The box's own mouse message at the pointer's place, and 10 pixels on
    // both axes, end nothing.
    MoveMouseTo(start.x + 10, start.y + 10);
    ExpectNothingFor(500ms, "the saver's end or the box's after a move of 10 pixels",
                     [&] { return !run.saver.Running() || !IsWindowVisible(run.box); });

    // OK closes the box as before, and the saver runs on.
    MessageBoxWindow(run.box).PressOk(kPatience);
    ExpectNothingFor(200ms, "the saver's end after OK", [&] { return !run.saver.Running(); });
    MoveMouseTo(start.x + 40, start.y);
    EXPECT_EQ(run.saver.WaitExit(kPatience), 0u);
}

TEST(SaverErrorBox, ActivityWhileTheBoxIsShownEndsTheSaver)
{
    struct Row {
        const char* label;
        std::function<void()> act;
    };
    const std::vector<Row> rows = {
        {"11 pixels right", [] { MoveMouseTo(start.x + 11, start.y); }},
        {"11 pixels up", [] { MoveMouseTo(start.x, start.y - 11); }},
        {"a key", [] { PressKey(VK_SHIFT); }},
        {"a click on the black window", [] { Click(start.x, start.y, Button::Right); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryScope registry;
        MoveMouseTo(start.x, start.y);
        SaverWithBox run(registry);
        ASSERT_TRUE(run.saver.Running());

        row.act();
        EXPECT_EQ(run.saver.WaitExit(kPatience), 0u);
        EXPECT_FALSE(IsWindow(run.box)) << "the box is still there";
    }
}

// The password double installed as the system's PASSWORD.CPL, and the
// password switched on, for as long as it lives.
class PasswordAsked {
public:
    explicit PasswordAsked(RegistryScope&, const Where& where = Where::current())
    {
        const std::wstring saver = SaverPath();
        const std::wstring built =
            saver.substr(0, saver.find_last_of(L'\\')) + L"\\tests\\doubles\\password\\PASSWORD.CPL";
        wchar_t system[MAX_PATH];
        installed_ = std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)) + L"\\PASSWORD.CPL";
        RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
        if (!CopyFileW(built.c_str(), installed_.c_str(), FALSE))
            throw Failure("cannot install the password double: error " + std::to_string(GetLastError()), where);
        DWORD on = 1;
        WriteValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue, REG_DWORD,
                   std::vector<BYTE>(reinterpret_cast<BYTE*>(&on), reinterpret_cast<BYTE*>(&on) + 4));
    }
    PasswordAsked(const PasswordAsked&) = delete;
    PasswordAsked& operator=(const PasswordAsked&) = delete;
    ~PasswordAsked()
    {
        WaitUntil([&] { return DeleteFileW(installed_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, kPatience);
        RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
    }

    // A number the double keeps (calls, most dialogs at once).
    static DWORD Value(const wchar_t* name)
    {
        const auto value = ReadValue(pd::controlKey, name);
        return value && value->data.size() == 4 ? *reinterpret_cast<const DWORD*>(value->data.data()) : 0;
    }
    // Closes the dialog with the answer: 1 accepted, 0 refused.
    static void Answer(HWND dialog, DWORD value)
    {
        WriteValue(pd::controlKey, pd::answerValue, REG_DWORD,
                   std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4));
        Post(dialog, WM_CLOSE);
        WaitFor("the dialog's end after the answer", [&] { return !IsWindow(dialog); });
    }

private:
    std::wstring installed_;
};

// The message boxes the saver has made so far (a box's caption is set only
// after it has been created, so the class tells).
size_t BoxesMade(SaverProcess& saver)
{
    size_t boxes = 0;
    for (const WindowInfo& window : saver.WindowsCreated())
        boxes += window.className == L"#32770";
    return boxes;
}

// With a password set, activity while the box is shown asks for it: the
// box goes first, so the dialog belongs to the saver window; a refused
// password lets the saver run on without the box, an accepted one ends it.
TEST(SaverErrorBox, WithAPasswordActivityClosesTheBoxAndAsks)
{
    RegistryScope registry;
    PasswordAsked password(registry);
    MoveMouseTo(start.x, start.y);
    SaverWithBox run(registry);

    PressKey('A');
    HWND dialog = run.saver.WaitForWindow(ByClass(pd::windowClass).Visible(), kPatience);
    EXPECT_FALSE(IsWindowVisible(run.box)) << "the box stays over the password dialog";
    EXPECT_EQ(PasswordAsked::Value(pd::callsValue), 1u);
    MoveMouseTo(start.x + 100, start.y + 100);  // activity during the check asks no second time
    ExpectNothingFor(300ms, "a second password dialog during the first",
                     [] { return PasswordAsked::Value(pd::maxActiveValue) > 1; });
    PasswordAsked::Answer(dialog, 0);
    ExpectNothingFor(300ms, "the saver's end, the box's return or a second dialog after a refused password", [&] {
        return !run.saver.Running() || IsWindow(run.box) || PasswordAsked::Value(pd::callsValue) > 1;
    });

    PressKey('B');
    dialog = run.saver.WaitForWindow(ByClass(pd::windowClass).Visible(), kPatience);
    EXPECT_EQ(PasswordAsked::Value(pd::callsValue), 2u);
    PasswordAsked::Answer(dialog, 1);
    EXPECT_EQ(run.saver.WaitExit(kPatience), 0u);
}

// Whether the screen shows anything but black outside `box`: a revealed tile.
bool ShownBeside(HWND box)
{
    const Capture shot = Capture::Screen();
    const RECT covered = DescribeWindow(box).rect;
    for (int y = 4; y < shot.Height(); y += 16)
        for (int x = 4; x < shot.Width(); x += 16) {
            const bool under = x >= covered.left && x < covered.right && y >= covered.top && y < covered.bottom;
            if (!under && shot.At(x, y) != Rgb{0, 0, 0}) return true;
        }
    return false;
}

// Two reports wait: a setting stored as a number where a path belongs, and
// the broken picture of the path read before it. Input that closes the
// first box goes straight on, to the end of the saver or to the password
// check: the second box does not flash up in between. After a refused
// password it is shown.
TEST(SaverErrorBox, InputThatClosesABoxGoesStraightOnWithoutTheNextBox)
{
    for (bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "with a password" : "without a password");
        RegistryScope registry;
        TempFolder folder;
        registry.SetDword(L"ImageCount", 2);
        registry.SetDword(L"PlayOrder", 0);
        registry.SetDword(L"TileWidth", 64);
        registry.SetDword(L"TileHeight", 64);
        registry.SetDword(L"Interval", 50);
        registry.SetDword(L"Pause", 1000);
        registry.SetString(L"Image0", folder.Write(L"broken.bmp", {'B', 'M', 1, 2, 3}));
        registry.SetDword(L"Image1", 7);
        std::optional<PasswordAsked> password;
        if (withPassword) password.emplace(registry);
        MoveMouseTo(start.x, start.y);

        SaverProcess saver(L"/s");
        const MessageBoxWindow first = saver.WaitForMessageBox(boxCaption, kPatience);
        EXPECT_EQ(Narrow(first.Text()), Narrow(L"Ung\u00fcltiger Datentyp f\u00fcr 'Image1'"));
        // The broken picture is handed over meanwhile, the built-in one
        // taking its turn: its report waits while its tiles are revealed.
        WaitFor(
            "tiles of the built-in picture beside the box", [&] { return ShownBeside(first.Hwnd()); }, kPatience,
            [&] { return "boxes made: " + std::to_string(BoxesMade(saver)); });
        ASSERT_EQ(BoxesMade(saver), 1u);

        PressKey(VK_SHIFT);
        if (!withPassword) {
            EXPECT_EQ(saver.WaitExit(kPatience), 0u);
            EXPECT_EQ(BoxesMade(saver), 1u) << "another box came before the end";
            continue;
        }
        HWND dialog = saver.WaitForWindow(ByClass(pd::windowClass).Visible(), kPatience);
        EXPECT_EQ(BoxesMade(saver), 1u) << "another box came before the password dialog";
        PasswordAsked::Answer(dialog, 0);
        const MessageBoxWindow second = saver.WaitForMessageBox(boxCaption, kPatience);
        EXPECT_EQ(Narrow(second.Text()), Narrow(L"Bitmap ist ung\u00fcltig."));
        EXPECT_EQ(PasswordAsked::Value(pd::callsValue), 1u) << "the key's release asked a second time";
        MoveMouseTo(start.x + 40, start.y);
        dialog = saver.WaitForWindow(ByClass(pd::windowClass).Visible(), kPatience);
        PasswordAsked::Answer(dialog, 1);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        EXPECT_EQ(BoxesMade(saver), 2u);
    }
}

// The settings dialog disables the host's window while it is open; a loop
// ended from outside (no close of the dialog) gives it back all the same.
TEST(SettingsMode, AnEndWithoutClosingTheDialogGivesTheHostWindowBack)
{
    RegistryScope registry;
    HWND host = CreateWindowExW(0, L"Static", L"host", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    SaverProcess settings(L"/c:" + std::to_wstring(reinterpret_cast<std::uintptr_t>(host)));
    HWND dialog = settings.WaitForWindow(ByClass(L"TForm2").Visible(), kPatience);
    EXPECT_FALSE(IsWindowEnabled(host)) << "the host is not disabled while the dialog is open";

    PostThreadMessageW(GetWindowThreadProcessId(dialog, nullptr), WM_QUIT, 0, 0);
    EXPECT_EQ(settings.WaitExit(kPatience), 0u);
    EXPECT_TRUE(IsWindowEnabled(host));
    DestroyWindow(host);
}
