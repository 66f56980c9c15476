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
        box = saver.WaitForMessageBox(boxCaption, 5s, where).Hwnd();
        window = saver.WaitForWindow(ByClass(L"TForm1").Visible(), 5s, where);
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
    Pause(300ms);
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
    Pause(500ms);
    EXPECT_TRUE(run.saver.Running());
    EXPECT_TRUE(IsWindowVisible(run.box)) << "the box went without activity";

    // OK closes the box as before, and the saver runs on.
    MessageBoxWindow(run.box).PressOk();
    Pause(200ms);
    EXPECT_TRUE(run.saver.Running());
    MoveMouseTo(start.x + 40, start.y);
    EXPECT_EQ(run.saver.WaitExit(5s), 0u);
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
        Pause(300ms);
        SaverWithBox run(registry);
        Pause(200ms);
        ASSERT_TRUE(run.saver.Running());

        row.act();
        EXPECT_EQ(run.saver.WaitExit(5s), 0u);
        EXPECT_FALSE(IsWindow(run.box)) << "the box is still there";
    }
}

// With a password set, activity while the box is shown asks for it: the
// box goes first, so the dialog belongs to the saver window; a refused
// password lets the saver run on without the box, an accepted one ends it.
TEST(SaverErrorBox, WithAPasswordActivityClosesTheBoxAndAsks)
{
    const std::wstring saver = SaverPath();
    const std::wstring built = saver.substr(0, saver.find_last_of(L'\\')) + L"\\tests\\doubles\\password\\PASSWORD.CPL";
    wchar_t system[MAX_PATH];
    const std::wstring installed = std::wstring(system, GetSystemDirectoryW(system, MAX_PATH)) + L"\\PASSWORD.CPL";
    RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
    ASSERT_TRUE(CopyFileW(built.c_str(), installed.c_str(), FALSE)) << "error " << GetLastError();
    struct Removed {
        std::wstring path;
        ~Removed()
        {
            WaitUntil([&] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, 5s);
            RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
        }
    } removed{installed};
    auto doubleValue = [](const wchar_t* name) {
        const auto value = ReadValue(pd::controlKey, name);
        return value && value->data.size() == 4 ? *reinterpret_cast<const DWORD*>(value->data.data()) : 0;
    };
    auto answer = [](HWND dialog, DWORD value) {
        WriteValue(pd::controlKey, pd::answerValue, REG_DWORD,
                   std::vector<BYTE>(reinterpret_cast<BYTE*>(&value), reinterpret_cast<BYTE*>(&value) + 4));
        Post(dialog, WM_CLOSE);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5s)) << "the dialog stays after the answer";
    };

    RegistryScope registry;
    DWORD on = 1;
    WriteValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue, REG_DWORD,
               std::vector<BYTE>(reinterpret_cast<BYTE*>(&on), reinterpret_cast<BYTE*>(&on) + 4));
    MoveMouseTo(start.x, start.y);
    Pause(300ms);
    SaverWithBox run(registry);

    PressKey('A');
    HWND dialog = run.saver.WaitForWindow(ByClass(pd::windowClass).Visible());
    EXPECT_FALSE(IsWindowVisible(run.box)) << "the box stays over the password dialog";
    EXPECT_EQ(doubleValue(pd::callsValue), 1u);
    MoveMouseTo(start.x + 100, start.y + 100);  // activity during the check asks no second time
    Pause(200ms);
    EXPECT_EQ(doubleValue(pd::maxActiveValue), 1u);
    answer(dialog, 0);
    Pause(300ms);
    EXPECT_TRUE(run.saver.Running()) << "a refused password ended the saver";
    EXPECT_FALSE(IsWindow(run.box)) << "the box came back";

    PressKey('B');
    dialog = run.saver.WaitForWindow(ByClass(pd::windowClass).Visible());
    EXPECT_EQ(doubleValue(pd::callsValue), 2u);
    answer(dialog, 1);
    EXPECT_EQ(run.saver.WaitExit(5s), 0u);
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
    HWND dialog = settings.WaitForWindow(ByClass(L"TForm2").Visible());
    EXPECT_FALSE(IsWindowEnabled(host)) << "the host is not disabled while the dialog is open";

    PostThreadMessageW(GetWindowThreadProcessId(dialog, nullptr), WM_QUIT, 0, 0);
    EXPECT_EQ(settings.WaitExit(5s), 0u);
    EXPECT_TRUE(IsWindowEnabled(host));
    DestroyWindow(host);
}
