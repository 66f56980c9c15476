// The saver ends on user activity: a key pressed or released, a system key,
// a mouse button pressed, or a mouse movement of more than 10 pixels on one
// axis from where the cursor stood when the saver started. Typed characters,
// button releases, double clicks and the wheel do not end it. Without a
// password the exit code is 0. The 10 pixels are those of a 96-dpi screen.

#include "tests/e2e/saver_at_rest.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace e2e;
using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::Not;

namespace {

void SendMouseFlags(DWORD flags, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u) << "SendInput flags " << flags;
}

// Shows that the saver does not end: watched for `settle` after the input.
bool StillRunningAfter(SaverProcess& saver, Ms settle = 300ms, const Where& where = Where::current())
{
    return ExpectNothingFor(
        settle, "the saver's end", [&] { return !saver.Running(); }, where);
}

}  // namespace

// Each activity on its own ends a fresh saver with exit code 0. Real input
// through SendInput, as a user's keyboard and mouse deliver it.
TEST(SaverInput, KeysSystemKeysAndButtonsEndTheSaver)
{
    struct Row {
        const char* label;
        std::function<void()> act;
        std::function<void()> cleanUp;  // releases what the row left pressed
    };
    const std::vector<Row> rows = {
        {"key pressed", [] { KeyDown('A'); }, [] { KeyUp('A'); }},
        {"key released alone (pressed before the saver started)", [] { KeyUp('B'); }, [] {}},
        {"Alt pressed (system key)", [] { KeyDown(VK_MENU); }, [] { KeyUp(VK_MENU); }},
        {"F10 pressed (system key)", [] { KeyDown(VK_F10); }, [] { KeyUp(VK_F10); }},
        {"Shift pressed", [] { KeyDown(VK_SHIFT); }, [] { KeyUp(VK_SHIFT); }},
        {"left button pressed", [] { SendMouseFlags(MOUSEEVENTF_LEFTDOWN); },
         [] { SendMouseFlags(MOUSEEVENTF_LEFTUP); }},
        {"right button pressed", [] { SendMouseFlags(MOUSEEVENTF_RIGHTDOWN); },
         [] { SendMouseFlags(MOUSEEVENTF_RIGHTUP); }},
        {"middle button pressed", [] { SendMouseFlags(MOUSEEVENTF_MIDDLEDOWN); },
         [] { SendMouseFlags(MOUSEEVENTF_MIDDLEUP); }},
    };
    RegistryScope registry;
    QuietSettings(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto [saver, window] = StartAtRest();
        row.act();
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
        row.cleanUp();
        EXPECT_THAT(saver.WindowsShown(), ElementsAre(Field(&WindowInfo::className, L"TForm1")));
    }
}

// The message numbers the window reacts to, posted straight to it.
TEST(SaverInput, EachActivityMessageEndsTheSaver)
{
    struct Row {
        const char* label;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Row rows[] = {
        {"WM_KEYDOWN", WM_KEYDOWN, 'A', 0x001E0001},
        {"WM_KEYUP", WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001)},
        {"WM_SYSKEYDOWN", WM_SYSKEYDOWN, 'A', 0x201E0001},
        {"WM_SYSKEYUP", WM_SYSKEYUP, 'A', static_cast<LPARAM>(0xE01E0001)},
        {"WM_LBUTTONDOWN", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y)},
        {"WM_RBUTTONDOWN", WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(start.x, start.y)},
        {"WM_MBUTTONDOWN", WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(start.x, start.y)},
    };
    RegistryScope registry;
    QuietSettings(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto [saver, window] = StartAtRest();
        Post(window, row.message, row.wParam, row.lParam);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    }
}

// None of these ends the saver; one saver takes them all, checked after each.
// A key press at the end shows that it still listens.
TEST(SaverInput, CharactersReleasesDoubleClicksAndTheWheelDoNotEndTheSaver)
{
    RegistryScope registry;
    QuietSettings(registry);
    auto [saver, window] = StartAtRest();

    struct Row {
        const char* label;
        std::function<void()> act;
    };
    const LPARAM at = MAKELPARAM(start.x, start.y);
    const std::vector<Row> rows = {
        {"WM_CHAR posted", [&] { Post(window, WM_CHAR, 'a', 0x001E0001); }},
        {"WM_LBUTTONUP posted", [&] { Post(window, WM_LBUTTONUP, 0, at); }},
        {"WM_RBUTTONUP posted", [&] { Post(window, WM_RBUTTONUP, 0, at); }},
        {"WM_MBUTTONUP posted", [&] { Post(window, WM_MBUTTONUP, 0, at); }},
        {"WM_LBUTTONDBLCLK posted", [&] { Post(window, WM_LBUTTONDBLCLK, MK_LBUTTON, at); }},
        {"WM_RBUTTONDBLCLK posted", [&] { Post(window, WM_RBUTTONDBLCLK, MK_RBUTTON, at); }},
        {"WM_MBUTTONDBLCLK posted", [&] { Post(window, WM_MBUTTONDBLCLK, MK_MBUTTON, at); }},
        {"WM_MOUSEWHEEL posted", [&] { Post(window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at); }},
        // The position carried by the message is not what counts, the cursor's is.
        {"WM_MOUSEMOVE posted with a far position", [&] { Post(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)); }},
        {"wheel turned", [] { SendMouseFlags(MOUSEEVENTF_WHEEL, static_cast<DWORD>(-WHEEL_DELTA)); }},
        {"left button released alone", [] { SendMouseFlags(MOUSEEVENTF_LEFTUP); }},
        {"right button released alone", [] { SendMouseFlags(MOUSEEVENTF_RIGHTUP); }},
        {"middle button released alone", [] { SendMouseFlags(MOUSEEVENTF_MIDDLEUP); }},
    };
    for (const Row& row : rows) {
        row.act();
        ASSERT_TRUE(StillRunningAfter(saver))
            << row.label << " ended the saver with exit code " << testing::PrintToString(saver.WaitExit(0ms));
    }
    PressKey('A');
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}

// The distance counts from where the cursor stood at the start, on each
// axis apart: 10 pixels stay, 11 end, and slow movement adds up.
TEST(SaverInput, MouseMovementEndsTheSaverBeyondTenPixelsOnOneAxis)
{
    struct Row {
        const char* label;
        std::vector<POINT> staying;  // visited in turn, none of them ends the saver
        POINT ending;
    };
    const Row rows[] = {
        {"10 right and 10 down, then 11 right", {{510, 410}}, {511, 410}},
        {"10 left and 10 up, then 11 up", {{490, 390}}, {490, 389}},
        {"11 left", {}, {489, 400}},
        {"11 down", {}, {500, 411}},
        {"slow steps of 3 pixels add up", {{503, 400}, {506, 400}, {509, 400}, {510, 400}}, {512, 400}},
        {"back and forth within 10 pixels, then out",
         {{509, 409}, {500, 400}, {491, 410}, {500, 400}, {510, 390}},
         {500, 389}},
    };
    RegistryScope registry;
    QuietSettings(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto [saver, window] = StartAtRest();
        for (POINT p : row.staying) {
            MoveMouseTo(p.x, p.y);
            EXPECT_TRUE(StillRunningAfter(saver, 200ms)) << "moving to (" << p.x << "," << p.y << ") ended the saver";
        }
        MoveMouseTo(row.ending.x, row.ending.y);
        EXPECT_EQ(saver.WaitExit(kPatience), 0u) << "after moving to (" << row.ending.x << "," << row.ending.y << ")";
    }
}

// Activity in a burst (keys, buttons, moves) ends the saver once: exit code
// 0 and no other window on the way (an error box, for instance).
TEST(SaverInput, ABurstOfActivityEndsTheSaverOnce)
{
    RegistryScope registry;
    QuietSettings(registry);
    auto [saver, window] = StartAtRest();
    for (int i = 0; i < 10; ++i) {
        PressKey('A');
        SendMouseFlags(MOUSEEVENTF_LEFTDOWN);
        SendMouseFlags(MOUSEEVENTF_LEFTUP);
        MoveMouseTo(start.x + 20 + 10 * i, start.y + 20);
    }
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    EXPECT_THAT(saver.WindowsCreated(), Not(Contains(Field(&WindowInfo::className, L"#32770"))));
    EXPECT_THAT(saver.WindowsShown(), ElementsAre(Field(&WindowInfo::className, L"TForm1")));
}

// The end of the session ends the saver, also where the system does not end
// the process right after (a restart manager closing programs, Wine); a
// session that goes on (wParam FALSE) does not.
TEST(SaverInput, TheEndOfTheSessionEndsTheSaver)
{
    RegistryScope registry;
    QuietSettings(registry);
    auto [saver, window] = StartAtRest();
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_BLOCK, 5000, &result), 0);
    ASSERT_TRUE(StillRunningAfter(saver)) << "a session that goes on ended the saver";
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_BLOCK, 5000, &result), 0);
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
}
