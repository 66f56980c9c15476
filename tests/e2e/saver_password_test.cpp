// The screen-saver password: with "ScreenSaveUsePassword" set (a DWORD not
// 0) activity asks the system's PASSWORD.CPL, found in the system directory
// only. An accepted password ends the saver; a refused one restores the
// screen and the reveal goes on. Activity during the dialog opens no second
// one. Without the module, without its entry, or with the value stored in
// another form, the saver ends without asking.
//
// A double of PASSWORD.CPL (tests/doubles/password) stands in for the
// system's module; the test tells it what to answer and reads what it saw.

#include "tests/doubles/password/password_double.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace e2e;
using testing::Contains;
using testing::Field;
using testing::Not;
namespace pd = password_double;

namespace {

constexpr POINT start = {500, 400};
constexpr Rgb black{0, 0, 0};
constexpr Quadrants colours{{220, 30, 30}, {30, 200, 60}, {40, 60, 230}, {240, 220, 40}};

std::wstring SystemFolder()
{
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path, length);
}

// The doubles as built: next to the saver, in tests/doubles/password.
std::wstring BuiltDouble(const wchar_t* name)
{
    const std::wstring saver = SaverPath();
    return saver.substr(0, saver.find_last_of(L'\\')) + L"\\tests\\doubles\\password\\" + name;
}

// A built double copied as PASSWORD.CPL into a folder (the system directory
// unless told otherwise) for the lifetime of the test, with its control key
// fresh. The system directory is shared by every test of the run, so the
// copy goes away with this object.
class InstalledModule {
public:
    explicit InstalledModule(const wchar_t* built = L"PASSWORD.CPL", std::wstring folder = SystemFolder(),
                             const Where& where = Where::current())
        : target_(folder + L"\\PASSWORD.CPL")
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
        if (!CopyFileW(BuiltDouble(built).c_str(), target_.c_str(), FALSE))
            throw Failure("cannot copy " + Narrow(BuiltDouble(built)) + " to " + Narrow(target_) + ": error " +
                              std::to_string(GetLastError()),
                          where);
    }
    InstalledModule(const InstalledModule&) = delete;
    InstalledModule& operator=(const InstalledModule&) = delete;
    ~InstalledModule()
    {
        // A saver that has only just ended may still hold the module.
        WaitUntil([&] { return DeleteFileW(target_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, kPatience);
        RegDeleteTreeW(HKEY_CURRENT_USER, pd::controlKey);
    }

private:
    std::wstring target_;
};

//--- Talking to the double ------------------------------------------------------

void SetDoubleValue(const wchar_t* name, DWORD value)
{
    const auto* p = reinterpret_cast<const BYTE*>(&value);
    WriteValue(pd::controlKey, name, REG_DWORD, std::vector<BYTE>(p, p + 4));
}

DWORD DoubleValue(const wchar_t* name)
{
    const auto value = ReadValue(pd::controlKey, name);
    return value && value->data.size() == 4 ? *reinterpret_cast<const DWORD*>(value->data.data()) : 0;
}

HWND DoubleParent()
{
    const auto value = ReadValue(pd::controlKey, pd::parentValue);
    if (!value || value->data.size() != 8) return nullptr;
    return reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(*reinterpret_cast<const std::uint64_t*>(value->data.data())));
}

HWND WaitForDialog(SaverProcess& saver, const Where& where = Where::current())
{
    return saver.WaitForWindow(ByClass(pd::windowClass).Visible(), kPatience, where);
}

// Answers the dialog that is shown and waits until it has gone.
void Answer(HWND dialog, DWORD answer, const Where& where = Where::current())
{
    SetDoubleValue(pd::answerValue, answer);
    Post(dialog, WM_CLOSE, 0, 0, where);
    WaitFor(
        "the dialog's end after the answer", [&] { return !IsWindow(dialog); }, kPatience, {}, where);
}

//--- The saver ---------------------------------------------------------------------

void UsePassword(DWORD type, const std::vector<BYTE>& data)
{
    WriteValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue, type, data);
}

void UsePassword(DWORD on)
{
    const auto* p = reinterpret_cast<const BYTE*>(&on);
    UsePassword(REG_DWORD, std::vector<BYTE>(p, p + 4));
}

void WriteSettings(RegistryScope& registry, DWORD tile, DWORD interval, const std::vector<std::wstring>& files = {})
{
    registry.SetDword(L"ImageCount", static_cast<DWORD>(files.size()));
    registry.SetDword(L"PlayOrder", 0);
    registry.SetDword(L"TileWidth", tile);
    registry.SetDword(L"TileHeight", tile);
    registry.SetDword(L"Interval", interval);
    registry.SetDword(L"Pause", 60000);
    for (size_t i = 0; i < files.size(); ++i)
        registry.SetString(L"Image" + std::to_wstring(i), files[i]);
}

// The 12 tiles of 256 x 256 pixels, watched at their centres; the test
// picture has no black, so a lit centre is a revealed tile.
std::vector<bool> LitTiles(const Capture& shot)
{
    std::vector<bool> lit;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            lit.push_back(shot.At(c * 256 + 128, r * 256 + 128) != black);
    return lit;
}

int Count(const std::vector<bool>& lit)
{
    return static_cast<int>(std::count(lit.begin(), lit.end(), true));
}

// Watches the reveal until `target` tiles are lit; fails when a lit tile
// turns black again. (How many come at one look depends on how often this
// process gets to look: that one tick reveals one tile is counted natively.)
std::vector<bool> WatchUntilLit(int target, const std::vector<bool>& before, const Where& where = Where::current())
{
    std::vector<bool> lit = before;
    WaitFor(
        std::to_string(target) + " tiles lit",
        [&] {
            const std::vector<bool> now = LitTiles(Capture::Screen());
            for (size_t i = 0; i < lit.size(); ++i)
                if (lit[i] && !now[i]) throw Failure("tile " + std::to_string(i) + " turned black again", where);
            lit = now;
            return Count(lit) >= target;
        },
        kPatience, [&] { return std::to_string(Count(lit)) + " lit"; }, where);
    return lit;
}

}  // namespace

// An accepted password ends the saver. The dialog's parent is the saver
// window (the foreground window), and the pointer is shown while it asks.
TEST(SaverPassword, AnAcceptedPasswordEndsTheSaver)
{
    RegistryScope registry;
    WriteSettings(registry, 100, 60000);
    InstalledModule module;
    UsePassword(1);
    MoveMouseTo(start.x, start.y);
    SaverProcess saver(L"/s");
    HWND window = WaitForSaverWindow(saver);

    PressKey('A');
    HWND dialog = WaitForDialog(saver);
    EXPECT_EQ(DoubleValue(pd::callsValue), 1u);
    EXPECT_EQ(DoubleParent(), window);
    EXPECT_GE(static_cast<int>(DoubleValue(pd::cursorCountValue)), 0) << "the pointer is hidden during the dialog";
    EXPECT_TRUE(saver.Running()) << "the saver ended before the answer";
    Answer(dialog, 1);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    EXPECT_EQ(DoubleValue(pd::callsValue), 1u);
}

// The key that asks is released only after the refused dialog has gone, as
// a release queued behind the dialog's end is read: one keystroke asks
// once. The next one asks again.
TEST(SaverPassword, AKeyReleasedAfterTheRefusedDialogAsksNoSecondTime)
{
    RegistryScope registry;
    WriteSettings(registry, 100, 60000);
    InstalledModule module;
    UsePassword(1);
    MoveMouseTo(start.x, start.y);
    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);

    KeyDown('A');
    Answer(WaitForDialog(saver), 0);
    KeyUp('A');
    ExpectNothingFor(500ms, "a second password dialog", [] { return DoubleValue(pd::callsValue) > 1; });
    EXPECT_TRUE(saver.Running());
    PressKey('B');
    Answer(WaitForDialog(saver), 1);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    EXPECT_EQ(DoubleValue(pd::callsValue), 2u);
}

// The answer counts by its low byte: not 0 is accepted.
TEST(SaverPassword, TheAnswerCountsByItsLowByte)
{
    struct Row {
        DWORD answer;
        bool ends;
    };
    const Row rows[] = {{1, true}, {0x101, true}, {0xFF, true}, {0, false}, {0x100, false}, {0xFF00, false}};
    RegistryScope registry;
    WriteSettings(registry, 100, 60000);
    InstalledModule module;
    UsePassword(1);
    for (const Row& row : rows) {
        SCOPED_TRACE("answer 0x" + [&] {
            char hex[16];
            snprintf(hex, sizeof hex, "%lX", static_cast<unsigned long>(row.answer));
            return std::string(hex);
        }());
        MoveMouseTo(start.x, start.y);
        SaverProcess saver(L"/s");
        WaitForSaverWindow(saver);
        PressKey('A');
        Answer(WaitForDialog(saver), row.answer);
        if (row.ends) {
            EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        } else {
            ExpectNothingFor(500ms, "the saver's end after a refused password", [&] { return !saver.Running(); });
        }
    }
}

// A refused password: the reveal, stopped during the dialog, goes on where
// it stopped without losing or repeating a tile. Activity during the dialog
// opens no second one, and Alt+F4 does not end the saver past the check. Afterwards the mouse must move more than 10
// pixels from where it stood when the dialog closed to ask again, and a password setting turned off meanwhile counts
// from the next activity on.
TEST(SaverPassword, ARefusedPasswordLetsTheRevealGoOn)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring picture = folder.File(L"quadrants.bmp");
    WriteBmp(picture, 64, 48, colours);  // 16 times: the whole screen, no black
    const int interval = 300;
    WriteSettings(registry, 256, interval, {picture});
    InstalledModule module;
    UsePassword(1);
    MoveMouseTo(start.x, start.y);
    SaverProcess saver(L"/s");
    HWND window = WaitForSaverWindow(saver);

    const std::vector<bool> before = WatchUntilLit(4, std::vector<bool>(12, false));
    PressKey('A');
    HWND dialog = WaitForDialog(saver);
    const std::vector<bool> atCheck = LitTiles(Capture::Screen());

    // Activity during the dialog: keys, a click and a far move reach the
    // saver window, which the double leaves enabled. Alt+F4 does not close
    // it behind the dialog's back.
    PressKey('B');
    Post(window, WM_KEYDOWN, 'C', 0x002E0001);
    MoveMouseTo(800, 600);
    Click(800, 600);
    KeyDown(VK_MENU);
    PressKey(VK_F4);
    KeyUp(VK_MENU);
    Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ExpectNothingFor(Ms(interval * 4), "a second dialog, a tile or the saver's end during the dialog", [&] {
        return DoubleValue(pd::callsValue) > 1 || LitTiles(Capture::Screen()) != atCheck || !saver.Running();
    });
    EXPECT_EQ(DoubleValue(pd::callsValue), 1u);
    EXPECT_EQ(DoubleValue(pd::maxActiveValue), 1u) << "a second dialog was opened during the first";
    EXPECT_EQ(LitTiles(Capture::Screen()), atCheck) << "the reveal went on during the dialog";
    ASSERT_TRUE(saver.Running());

    Answer(dialog, 0);
    const int cursorDuringFirst = static_cast<int>(DoubleValue(pd::cursorCountValue));
    // Every tile of the picture, each once: the final screen is the picture.
    WatchUntilLit(12, atCheck);
    const Capture shot = Capture::Screen();
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 0, 512, 384), colours.topLeft));
    EXPECT_TRUE(AreaHasColour(shot, Rect(512, 0, 512, 384), colours.topRight));
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 384, 512, 384), colours.bottomLeft));
    EXPECT_TRUE(AreaHasColour(shot, Rect(512, 384, 512, 384), colours.bottomRight));
    EXPECT_GE(Count(atCheck), Count(before));

    // The movement test now measures from (800, 600).
    MoveMouseTo(810, 610);
    ExpectNothingFor(300ms, "a second dialog 10 pixels from the position after the first",
                     [] { return DoubleValue(pd::callsValue) > 1; });
    MoveMouseTo(811, 610);
    dialog = WaitForDialog(saver);
    EXPECT_EQ(DoubleValue(pd::callsValue), 2u);
    EXPECT_EQ(static_cast<int>(DoubleValue(pd::cursorCountValue)), cursorDuringFirst)
        << "the pointer's display count is not the same as at the first check";

    UsePassword(0);
    Answer(dialog, 0);
    ExpectNothingFor(300ms, "the saver's end after a refused password", [&] { return !saver.Running(); });
    ASSERT_TRUE(saver.Running());
    PressKey('D');
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    EXPECT_EQ(DoubleValue(pd::callsValue), 2u);
}

// Ways in which the saver ends at the first activity without asking: each
// row installs what it needs; the double, where present, would refuse.
TEST(SaverPassword, TheSaverEndsWithoutAskingWhenThereIsNothingToAskOrNoPasswordSet)
{
    TempFolder folder;
    const auto dword = [](DWORD v) {
        const auto* p = reinterpret_cast<const BYTE*>(&v);
        return std::vector<BYTE>(p, p + 4);
    };
    struct Row {
        const char* label;
        const wchar_t* built;  // the double to install, or nullptr
        bool inSystemFolder;   // else in the saver's current folder
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::vector<Row> rows = {
        {"no PASSWORD.CPL", nullptr, true, REG_DWORD, dword(1)},
        {"PASSWORD.CPL without VerifyScreenSavePwd", L"PASSWORD_NO_ENTRY.CPL", true, REG_DWORD, dword(1)},
        {"PASSWORD.CPL only in the current folder", L"PASSWORD.CPL", false, REG_DWORD, dword(1)},
        {"ScreenSaveUsePassword 0", L"PASSWORD.CPL", true, REG_DWORD, dword(0)},
        {"ScreenSaveUsePassword as text \"1\"", L"PASSWORD.CPL", true, REG_SZ, Utf16Bytes(L"1")},
        {"ScreenSaveUsePassword as bytes 01 00 00 00", L"PASSWORD.CPL", true, REG_BINARY, dword(1)},
    };
    RegistryScope registry;
    WriteSettings(registry, 100, 60000);
    const std::wstring systemModule = SystemFolder() + L"\\PASSWORD.CPL";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::optional<InstalledModule> module;
        if (row.built) module.emplace(row.built, row.inSystemFolder ? SystemFolder() : folder.Path());
        ASSERT_EQ(row.built && row.inSystemFolder, GetFileAttributesW(systemModule.c_str()) != INVALID_FILE_ATTRIBUTES)
            << Narrow(systemModule);
        UsePassword(row.type, row.data);

        wchar_t previous[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(folder.Path().c_str());  // the saver starts in it
        MoveMouseTo(start.x, start.y);
        SaverProcess saver(L"/s");
        SetCurrentDirectoryW(previous);
        WaitForSaverWindow(saver);
        PressKey('A');
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        EXPECT_THAT(saver.WindowsCreated(), Not(Contains(Field(&WindowInfo::className, pd::windowClass))));
        EXPECT_EQ(DoubleValue(pd::callsValue), 0u) << "the module was asked";
    }
}
