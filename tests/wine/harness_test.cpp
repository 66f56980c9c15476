// The end-to-end helpers checked on their own: a wrong pixel offset, a mouse
// move that lands one pixel off, a registry value restored with the wrong
// type or a missed window would otherwise show up as faults of the saver.

#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace e2e;
using testing::Contains;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace {

// The slashes are turned round in place, so a path given as C:/build/child.exe comes back as
// C:\build\child.exe.
std::wstring ChildPath()
{
    // The wide prefix of the first literal makes the joined literal wide, even when HARNESS_CHILD
    // expands to a narrow one.
    std::wstring path = L"" HARNESS_CHILD;
    for (auto& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// An input message as the window procedure got it, undecoded. What lp means depends on msg: a
// point for mouse messages, repeat count and flags for keys.
struct InputMessage {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

POINT PointOf(LPARAM lp)
{
    // The casts to short keep the sign: a low word of 0xFFFF comes out as -1, not 65535, as a
    // point left of or above the client area needs.
    return POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
}

// At least four digits, padded with zeros and without a prefix: WM_MOUSEMOVE gives "0200". The
// largest UINT takes eight digits and the terminating zero, so the buffer has room.
std::string Hex(UINT value)
{
    char text[16];
    snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The text for failure messages. A left press at 150,300 reads "{msg 0x0201 wp 1 at 150,300} ".
// The point is printed for key messages too, where it is only their flags read as coordinates.
std::string Describe(const std::vector<InputMessage>& messages)
{
    std::string text;
    for (const auto& m : messages) {
        const POINT p = PointOf(m.lp);
        text += "{msg 0x" + Hex(m.msg) + " wp " + std::to_string(m.wp) + " at " + std::to_string(p.x) + "," +
                std::to_string(p.y) + "} ";
    }
    return text.empty() ? "none" : text;
}

// Every pixel of the capture is `colour` (without saving it when not, as
// AreaHasColour does: for waits).
bool AllOfColour(const Capture& shot, Rgb colour)
{
    // Stops at the first other pixel, which keeps repeated polling cheap. A capture without pixels
    // counts as being of the colour.
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            if (shot.At(x, y) != colour) return false;
    return true;
}

// A window of this test's own thread, filled with one colour, that records
// the input messages it gets. Its messages are handled while the helpers
// wait (they all pump).
class ProbeWindow {
public:
    using Message = InputMessage;

    // Returns only when the window is in front and its colour can be read from the screen, so a
    // test can capture or send input straight away. `where` is handed on to the wait so that a
    // failure is reported for the caller's place.
    ProbeWindow(const RECT& rect, Rgb colour, const Where& where = Where::current())
        : brush_(CreateSolidBrush(RGB(colour.r, colour.g, colour.b)))
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        // DefWindowProcW erases the background with the class's brush, which is all the painting
        // this window needs.
        wc.hbrBackground = brush_;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"HarnessProbe";
        // The class carries the brush, so each probe registers it anew; a class left by an earlier
        // probe would make RegisterClassW fail and keep the old colour. Windows refuses to
        // unregister a class that still has a window, so two probes must not live at the same
        // time.
        UnregisterClassW(wc.lpszClassName, wc.hInstance);
        RegisterClassW(&wc);
        // A popup has no frame, so its client area is exactly `rect`, whose right and bottom edges
        // are exclusive. `this` reaches Proc through the creation parameters.
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Probe", WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, wc.hInstance, this);
        SetForegroundWindow(hwnd_);
        UpdateWindow(hwnd_);
        // Being in front is checked first, so no capture is taken until that holds. Each round
        // captures afresh, since the paint may reach the screen later than UpdateWindow returns.
        WaitFor(
            "the probe window in front and painted",
            [&] { return GetForegroundWindow() == hwnd_ && AllOfColour(Capture::Area(rect, where), colour); },
            kPatience, [&] { return "in front " + testing::PrintToString(DescribeWindow(GetForegroundWindow())); },
            where);
        // Showing the window can already bring it mouse moves; without this they would be mixed
        // into what the test causes.
        messages_.clear();
    }
    // The window keeps this object's address in its user data, so the object must stay where it
    // was made; a copy would also destroy the window and the brush a second time.
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;
    ~ProbeWindow()
    {
        // The window goes before the brush it is erased with. Messages sent while it is destroyed
        // still reach Proc, which is fine as messages_ outlives the destructor's body.
        DestroyWindow(hwnd_);
        DeleteObject(brush_);
    }

    HWND Hwnd() const { return hwnd_; }
    // The input messages received since the last call, once `last` is among
    // them.
    std::vector<Message> TakeUntil(UINT last, const Where& where = Where::current())
    {
        WaitFor(
            "message 0x" + Hex(last) + " to the probe window",
            [&] {
                // The whole list is searched, as other messages may already have come after the
                // awaited one.
                return std::any_of(messages_.begin(), messages_.end(), [&](const Message& m) { return m.msg == last; });
            },
            kPatience, [&] { return Describe(messages_); }, where);
        // Hands the list over and leaves an empty one, so the next call cannot be satisfied by an
        // old message. A message that arrives later is kept for that call.
        return std::exchange(messages_, {});
    }

private:
    // Windows calls this without an object, so it finds its ProbeWindow through the window's user
    // data.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        // WM_NCCREATE carries the pointer given to CreateWindowExW. Until it is stored the user
        // data is zero, which is why `self` is tested before it is used.
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<ProbeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The mouse range takes in moves, buttons and the wheel. Of the keyboard only these two
        // messages count: WM_CHAR and the WM_SYSKEY messages are not recorded, so a test waiting
        // for them would run out of time.
        const bool input = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_KEYDOWN || msg == WM_KEYUP;
        if (self && input) self->messages_.push_back({msg, wp, lp});
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    HBRUSH brush_;
    HWND hwnd_ = nullptr;
    // Filled by Proc on the thread that made the window, the same one that reads it, so it needs
    // no lock.
    std::vector<Message> messages_;
};

}  // namespace

//--- Screen capture ------------------------------------------------------------

TEST(HarnessCapture, SeesAWindowAtItsExactPlace)
{
    // Three different channel values, so that a capture with red and blue exchanged would not
    // match.
    const Rgb blue{0x33, 0x66, 0xCC};
    const RECT place = Rect(100, 120, 64, 48);
    ProbeWindow probe(place, blue);

    const Capture screen = Capture::Screen();
    ASSERT_EQ(screen.Width(), ScreenSize().cx);
    EXPECT_TRUE(AreaHasColour(screen, place, blue));
    // One pixel outside on each side is no longer the window.
    EXPECT_NE(screen.At(99, 150), blue);
    // The window is 64 wide from 100 and 48 high from 120, so it covers columns 100 to 163 and
    // rows 120 to 167; 164 and 168 are the first ones past it.
    EXPECT_NE(screen.At(164, 150), blue);
    EXPECT_NE(screen.At(130, 119), blue);
    EXPECT_NE(screen.At(130, 168), blue);

    const Capture window = Capture::Window(probe.Hwnd());
    EXPECT_EQ(window.Origin().x, 100);
    EXPECT_EQ(window.Origin().y, 120);
    // Both captures begin at the window's corner, so the area compared is counted from 0,0 and not
    // from 100,120.
    EXPECT_TRUE(AreasMatch(window, Capture::Area(place), Rect(0, 0, 64, 48)));
}

TEST(HarnessCapture, AMismatchTellsWhatItFoundAndSavesTheCapture)
{
    const Rgb green{0x20, 0xC0, 0x40};
    ProbeWindow probe(Rect(200, 200, 64, 48), green);
    const Capture screen = Capture::Screen();

    // A 66x50 area: the window plus a one-pixel frame of something else.
    const auto result = AreaHasColour(screen, Rect(199, 199, 66, 50), green);
    // The result is tested as a value, not with EXPECT_TRUE, because the mismatch is wanted here
    // and its message is examined below.
    ASSERT_FALSE(result);
    const std::string message = result.message();
    // 66 x 50 is 3300 pixels and the window 64 x 48, or 3072, which leaves 228 in the frame.
    EXPECT_THAT(message, HasSubstr("228 of 3300 pixels"));
    EXPECT_THAT(message, HasSubstr("#20C040 x3072"));
    // The 9 is the length of "saved as ". Everything after it is taken as the path, so the path
    // has to stand last in the message.
    const auto saved = message.substr(message.find("saved as ") + 9);
    EXPECT_TRUE(std::filesystem::exists(saved)) << saved;

    // The channels differ by 2, 2 and 1 (0x22 to 0x20, 0xC0 to 0xBE, 0x41 to 0x40), so a tolerance
    // of 2 just accepts the colour and 1 just refuses it.
    EXPECT_TRUE(AreaHasColour(screen, Rect(200, 200, 64, 48), Rgb{0x22, 0xBE, 0x41}, 2));
    EXPECT_FALSE(AreaHasColour(screen, Rect(200, 200, 64, 48), Rgb{0x22, 0xBE, 0x41}, 1));
    // Columns 1000 to 1063 run past the edge of a screen 1024 wide, while rows 700 to 747 would
    // fit into 768.
    EXPECT_FALSE(AreaHasColour(screen, Rect(1000, 700, 64, 48), green)) << "an area beyond the screen";
}

//--- Input ---------------------------------------------------------------------

namespace {

// Polled while the child is still writing, so a file that is not there yet gives no lines instead
// of a failure.
std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    // The child holds the file open for writing, so sharing must allow that, or the open is
    // refused with a sharing violation.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    // Keeps only the bytes really read, so no zero characters from the filled string are left
    // behind.
    text.resize(read);
    // Only lines ended by a newline count: "5,6\n7" gives just "5,6", and the rest is seen by a
    // later call once it is complete.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The same form as the child's log lines, so that points and lines can be compared as text.
std::string PointText(POINT p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

}  // namespace

// The saver's case: its full-screen window in front (Wine then holds the
// pointer grabbed for it), the moves made by the test program.
TEST(HarnessInput, MovesReachAnotherProgramAsOneExactMouseMoveEach)
{
    const SIZE screen = ScreenSize();
    // The fixed points such as {3, 767} and {1023, 0} need a screen of at least 1024 x 768. Each
    // list ends with two points one pixel apart, which shows a move that is lost or rounded.
    const struct {
        const wchar_t* arguments;
        POINT origin;  // of the window's client area: WM_MOUSEMOVE counts from there
        std::vector<POINT> points;
    } cases[] = {
        {L"",
         {0, 0},
         {{0, 0}, {1, 1}, {screen.cx - 1, screen.cy - 1}, {511, 3}, {3, 767}, {1023, 0}, {333, 444}, {334, 444}}},
        {L" small", {100, 100}, {{100, 100}, {499, 399}, {300, 250}, {301, 251}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] ? "small window" : "full-screen window");
        // The pointer starts on the last point, which lies inside the window in both cases and
        // differs from the first point, so the first move below is a real one.
        MoveMouseTo(c.points.back().x, c.points.back().y);
        // Declared before the child and so destroyed after it: the child has ended and let go of
        // the log before the folder is removed.
        TempFolder folder;
        const std::wstring log = folder.File(L"moves.txt");
        // The path is quoted as it may hold spaces; the arguments of the case bring their own
        // leading space.
        SaverProcess child(ChildPath(), L"mouselog \"" + log + L"\"" + c.arguments);
        child.WaitForWindow(ByClass(L"HarnessChildWindow").Visible());
        const auto seenLines = [&] { return testing::PrintToString(ReadLines(log)); };
        // Wine tells a window shown under the pointer where the pointer is.
        const POINT rest{c.points.back().x - c.origin.x, c.points.back().y - c.origin.y};
        WaitFor(
            "the move to where the pointer rests", [&] { return !ReadLines(log).empty(); }, kPatience, seenLines);
        // Exactly one line: in the small window the pointer rests at 301,251 on the screen, which
        // is 201,151 in the client area.
        EXPECT_EQ(ReadLines(log), std::vector{PointText(rest)});
        size_t seen = ReadLines(log).size();
        for (const POINT p : c.points) {
            MoveMouseTo(p.x, p.y);
            // A move the window gets late would stand before the next one's.
            WaitFor(
                "a move to " + PointText(p), [&] { return ReadLines(log).size() > seen; }, kPatience, seenLines);
            const auto lines = ReadLines(log);
            const POINT client{p.x - c.origin.x, p.y - c.origin.y};
            // All lines since the last move are compared, so a doubled move or one in between
            // fails as much as a wrong point.
            EXPECT_EQ(std::vector<std::string>(lines.begin() + seen, lines.end()), std::vector{PointText(client)})
                << "moves received after moving to " << PointText(p);
            // Set from the lines found, not raised by one, so that an extra line fails for its own
            // point only and not for those after it.
            seen = lines.size();
        }
    }
}

TEST(HarnessInput, AProgramStartedLaterFindsThePointerWhereItWasMoved)
{
    for (const bool fullScreenInFront : {false, true}) {
        SCOPED_TRACE(fullScreenInFront ? "a full-screen window in front" : "nothing in front");
        std::optional<SaverProcess> front;
        if (fullScreenInFront) {
            // The log goes to the null device, as only the full-screen window is wanted. It stays
            // for all three points and ends with this round of the loop.
            front.emplace(ChildPath(), L"mouselog NUL");
            front->WaitForWindow(ByClass(L"HarnessChildWindow").Visible());
        }
        for (const POINT p : {POINT{40, 30}, POINT{900, 700}, POINT{901, 700}}) {
            MoveMouseTo(p.x, p.y);
            // Started only after the move, so it can't have seen it as a message and has to ask
            // for the position.
            SaverProcess reader(ChildPath(), L"cursor");
            const auto code = reader.WaitExit(kPatience);
            ASSERT_TRUE(code) << "the reader did not end";
            // Undoes the child's x << 16 | y: 901,700 comes as 59048636, whose high word is 901
            // and low word 700.
            EXPECT_EQ(PointText({static_cast<LONG>(*code >> 16), static_cast<LONG>(*code & 0xFFFF)}), PointText(p));
        }
    }
}

TEST(HarnessInput, ClicksArriveAtTheirPoint)
{
    // Placed at 0,0, so that client and screen coordinates are the same and the clicked point can
    // be compared directly.
    ProbeWindow probe(Rect(0, 0, 800, 600), Rgb{});
    const struct {
        Button button;
        UINT down, up;
    } cases[] = {{Button::Left, WM_LBUTTONDOWN, WM_LBUTTONUP},
                 {Button::Right, WM_RBUTTONDOWN, WM_RBUTTONUP},
                 {Button::Middle, WM_MBUTTONDOWN, WM_MBUTTONUP}};
    int x = 100;
    for (const auto& c : cases) {
        // The clicks go to x 150, 200 and 250, so a click reported at the previous point is
        // noticed.
        x += 50;
        Click(x, 300, c.button);
        auto messages = probe.TakeUntil(c.up);
        // Bringing the pointer to the point may produce moves; what remains must be one press and
        // one release.
        std::erase_if(messages, [](const auto& m) { return m.msg == WM_MOUSEMOVE; });
        ASSERT_EQ(messages.size(), 2u) << Describe(messages);
        EXPECT_EQ(messages[0].msg, c.down);
        EXPECT_EQ(messages[1].msg, c.up);
        EXPECT_EQ(PointOf(messages[1].lp).x, x);
        EXPECT_EQ(PointOf(messages[1].lp).y, 300);
    }
}

TEST(HarnessInput, KeyPressesArriveAsDownAndUpWithTheExtendedFlag)
{
    ProbeWindow probe(Rect(0, 0, 300, 200), Rgb{});
    // Bit 24 of lp tells the arrow, Page Down and Delete keys of the separate block from those on
    // the number pad, which share their virtual key codes.
    const struct {
        WORD vk;
        bool extended;
    } cases[] = {{VK_SPACE, false}, {'A', false},    {VK_ESCAPE, false}, {VK_F1, false},
                 {VK_LEFT, true},   {VK_NEXT, true}, {VK_DELETE, true}};
    for (const auto& c : cases) {
        PressKey(c.vk);
        auto messages = probe.TakeUntil(WM_KEYUP);
        // Wine tells the window where the pointer is when it is shown.
        std::erase_if(messages, [](const auto& m) { return m.msg == WM_MOUSEMOVE; });
        ASSERT_EQ(messages.size(), 2u) << "vk " << c.vk << ": " << Describe(messages);
        EXPECT_EQ(messages[0].msg, static_cast<UINT>(WM_KEYDOWN)) << "vk " << c.vk;
        EXPECT_EQ(messages[1].msg, static_cast<UINT>(WM_KEYUP)) << "vk " << c.vk;
        EXPECT_EQ(messages[0].wp, c.vk);
        EXPECT_EQ((messages[0].lp >> 24 & 1) != 0, c.extended) << "vk " << c.vk;
    }
}

//--- Registry --------------------------------------------------------------------

namespace {

// The value as the registry stores it, low byte first: 3 becomes 03 00 00 00. The two pointers are
// a range of bytes to copy, not two elements.
RegValue Dword(DWORD v)
{
    const auto* p = reinterpret_cast<const BYTE*>(&v);
    return RegValue{REG_DWORD, {p, p + 4}};
}

}  // namespace

TEST(HarnessRegistry, ValuesAreWrittenWithExactlyTheirTypeAndBytes)
{
    RegistryScope registry;
    // Four different bytes with the top bit set, so that a wrong byte order shows.
    registry.SetDword(L"Interval", 0xDEADBEEF);
    registry.SetString(L"Image0", L"C:\\Bilder\\a.jpg");
    registry.SetExpandString(L"Image1", L"%TEMP%\\b.jpg");
    registry.SetBinary(L"Pause", {0x01, 0x00, 0xFF});
    registry.SetRaw(L"TileWidth", REG_SZ, Utf16Bytes(L"80", false));
    registry.SetPasswordFlag(L"1");

    const struct {
        const wchar_t* name;
        RegValue expected;
    } cases[] = {
        {L"Interval", RegValue{REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE}}},
        {L"Image0", RegValue{REG_SZ, Utf16Bytes(L"C:\\Bilder\\a.jpg")}},
        {L"Image1", RegValue{REG_EXPAND_SZ, Utf16Bytes(L"%TEMP%\\b.jpg")}},  // not expanded
        {L"Pause", RegValue{REG_BINARY, {0x01, 0x00, 0xFF}}},
        {L"TileWidth", RegValue{REG_SZ, {'8', 0, '0', 0}}},  // no terminating zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.Read(c.name), c.expected) << Narrow(c.name);
    EXPECT_EQ(registry.ReadDword(L"Interval"), 0xDEADBEEFu);
    // The value is three bytes of another type, so it has to read as no value rather than as some
    // number.
    EXPECT_EQ(registry.ReadDword(L"Pause"), std::nullopt) << "REG_BINARY is no DWORD";
    EXPECT_EQ(registry.ReadString(L"Image1"), L"%TEMP%\\b.jpg");
    EXPECT_EQ(ReadValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue),
              (RegValue{REG_SZ, Utf16Bytes(L"1")}));
}

TEST(HarnessRegistry, AScopeStartsEmptyAndPutsBackWhatWasThere)
{
    const std::wstring sub = std::wstring(RegistryScope::kSaverKey) + L"\\Extra";
    // Written without a scope, as what a user might already have: several types, a string without
    // its zero, and a subkey, each of which a careless restore could alter or lose.
    WriteValue(RegistryScope::kSaverKey, L"ImageCount", REG_DWORD, Dword(3).data);
    WriteValue(RegistryScope::kSaverKey, L"Image0", REG_EXPAND_SZ, Utf16Bytes(L"%USERPROFILE%\\x.bmp"));
    WriteValue(RegistryScope::kSaverKey, L"TileWidth", REG_SZ, {'8', 0, '0', 0});  // no terminating zero
    WriteValue(sub, L"Sentinel", REG_BINARY, {0xDE, 0xAD, 0xBE, 0xEF});
    WriteValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue, REG_SZ, Utf16Bytes(L"0"));
    {
        RegistryScope registry;
        EXPECT_FALSE(registry.KeyExists());
        EXPECT_EQ(ReadValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue), std::nullopt);
        // One value that was there and one that was not: the first must get its old content back,
        // the second must vanish.
        registry.SetDword(L"ImageCount", 5);
        registry.SetDword(L"PlayOrder", 1);
        registry.SetPasswordFlag(L"1");
    }
    EXPECT_EQ(ReadValue(RegistryScope::kSaverKey, L"ImageCount"), Dword(3));
    EXPECT_EQ(ReadValue(RegistryScope::kSaverKey, L"Image0"),
              (RegValue{REG_EXPAND_SZ, Utf16Bytes(L"%USERPROFILE%\\x.bmp")}));
    EXPECT_EQ(ReadValue(RegistryScope::kSaverKey, L"TileWidth"), (RegValue{REG_SZ, {'8', 0, '0', 0}}));
    EXPECT_EQ(ReadValue(RegistryScope::kSaverKey, L"PlayOrder"), std::nullopt) << "written inside the scope";
    EXPECT_EQ(ReadValue(sub, L"Sentinel"), (RegValue{REG_BINARY, {0xDE, 0xAD, 0xBE, 0xEF}}));
    EXPECT_EQ(ReadValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue),
              (RegValue{REG_SZ, Utf16Bytes(L"0")}));

    // The second half starts from nothing, neither key nor password value, so the scope has
    // nothing to put back and must remove what it made.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velanto");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RegistryScope::kDesktopKey, RegistryScope::kPasswordValue);
    {
        RegistryScope registry;
        registry.SetDword(L"ImageCount", 1);
        registry.SetPasswordFlag(L"1");
    }
    HKEY key = nullptr;
    // The parent key is opened, not the saver's own, so an empty parent left behind fails too.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Velanto", 0, KEY_READ, &key), ERROR_SUCCESS)
        << "a key the scope created is removed again";
    EXPECT_EQ(ReadValue(RegistryScope::kDesktopKey, RegistryScope::kPasswordValue), std::nullopt);
}

//--- Processes, windows and message boxes -------------------------------------------

TEST(HarnessProcess, ExitCodesAndTheWindowsAProcessMade)
{
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
        bool madeWindow;
    } cases[] = {
        {L"exit 0", 0, false},
        {L"exit 7", 7, false},
        {L"flash", 0, true},  // a window that lives for no time at all is still seen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        SaverProcess child(ChildPath(), c.arguments);
        // The exit is awaited first, so that the list of windows is complete when it is looked at.
        EXPECT_EQ(child.WaitExit(kPatience), c.exitCode);
        const auto childWindow = Contains(Field(&WindowInfo::className, std::wstring(L"HarnessChildWindow")));
        if (c.madeWindow)
            EXPECT_THAT(child.WindowsCreated(), childWindow);
        else
            EXPECT_THAT(child.WindowsCreated(), IsEmpty());
    }
}

TEST(HarnessProcess, FindsTheWindowAndKillsTheProcessWhenDone)
{
    HANDLE watch = nullptr;
    {
        SaverProcess child(ChildPath(), L"window");
        const HWND hwnd = child.WaitForWindow(ByClass(L"HarnessChildWindow").Visible());
        EXPECT_EQ(DescribeWindow(hwnd).title, L"Harness child");
        EXPECT_THAT(child.WindowsShown(), Contains(Field(&WindowInfo::hwnd, hwnd)));
        EXPECT_EQ(child.WaitExit(200ms), std::nullopt) << "still running";
        // A handle of the test's own, since the one in `child` belongs to that object. It keeps
        // the process object for the wait after the block; SYNCHRONIZE is all a wait needs.
        DuplicateHandle(GetCurrentProcess(), child.Handle(), GetCurrentProcess(), &watch, SYNCHRONIZE, FALSE, 0);
    }
    // No time is allowed: the process must have ended by the time the destructor returns, not
    // merely been told to end.
    EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_OBJECT_0) << "the child still runs";
    CloseHandle(watch);
}

TEST(HarnessProcess, AWaitForAWindowOfAnEndedProgramFailsAtOnceSayingSo)
{
    SaverProcess child(ChildPath(), L"exit 3");
    const ULONGLONG start = GetTickCount64();
    try {
        child.WaitForWindow(ByClass(L"Nowhere"), 50s);
        FAIL() << "found a window that does not exist";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("harness_test.cpp:"));
        EXPECT_THAT(failure.what(), HasSubstr("ended with exit code 3"));
        EXPECT_THAT(failure.what(), HasSubstr("\"Nowhere\""));
    }
    // Far below the 50 s given, yet roomy enough for a slow start of the child.
    EXPECT_LT(GetTickCount64() - start, 5000u) << "the wait went on for the 50 s it was given";
}

TEST(HarnessMessageBox, ReadsTheTextAndPressesOk)
{
    SaverProcess child(ChildPath(), L"messagebox");
    const MessageBoxWindow box = child.WaitForMessageBox(L"Velanto");
    EXPECT_EQ(box.Caption(), L"Velanto");
    EXPECT_EQ(box.Text(), L"Die Datei wurde nicht gefunden:\nC:\\Bilder\\fehlt.jpg");

    try {
        // The box with the caption "Velanto" is still open during this wait, so it also shows that
        // the caption is really compared.
        child.WaitForMessageBox(L"Fehler", 300ms);
        FAIL() << "found a box of another caption";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr("\"Fehler\""));
        // "#32770" is the window class Windows gives its dialogs, message boxes among them.
        EXPECT_THAT(failure.what(), HasSubstr("class \"#32770\" title \"Velanto\"")) << "lists what is there";
    }

    box.PressOk();
    // The child ends with what MessageBoxW returned, so IDOK proves that the button was pressed
    // and the box not just closed.
    EXPECT_EQ(child.WaitExit(kPatience), static_cast<DWORD>(IDOK));
}

//--- Test pictures ---------------------------------------------------------------------

namespace {

// The pixels of a BMP file as Windows reads it, top-down.
std::vector<std::vector<Rgb>> LoadPixels(const std::wstring& path)
{
    // LR_CREATEDIBSECTION keeps the file's own colours instead of fitting them to the screen's
    // format.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    // No rows at all, which compares unequal to any expected picture here, so a file Windows can't
    // read fails the test.
    if (!bitmap) return {};
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for the top row first. With 32 bits a pixel the rows have no padding,
    // so y * width + x finds a pixel.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<DWORD> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, info.bmHeight, bits.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    std::vector<std::vector<Rgb>> rows(info.bmHeight);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) {
            const DWORD p = bits[static_cast<size_t>(y) * info.bmWidth + x];
            // Each pixel is 0x00RRGGBB, and the casts cut off the higher bits: 0x00FF0000 gives
            // red 255 and zero for the others.
            rows[y].push_back(Rgb{static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p)});
        }
    return rows;
}

}  // namespace

TEST(HarnessPictures, QuadrantBitmapsReadBackAsWritten)
{
    const Rgb r{255, 0, 0}, g{0, 255, 0}, b{0, 0, 255}, w{255, 255, 255};
    const Quadrants colours{r, g, b, w};
    TempFolder folder;
    // Odd widths need row padding; odd sizes put the extra column/row right
    // and bottom.
    const struct {
        // The halves are rounded down: width 5 gives 2 columns left and 3 right, and height 1
        // gives no upper row, so 4 x 1 shows only the two lower colours.
        int width, height;
        std::vector<std::vector<Rgb>> expected;
    } cases[] = {
        {2, 2, {{r, g}, {b, w}}},
        {3, 3, {{r, g, g}, {b, w, w}, {b, w, w}}},
        {4, 1, {{b, b, w, w}}},
        {5, 2, {{r, r, g, g, g}, {b, b, w, w, w}}},
    };
    for (const auto& c : cases) {
        const std::wstring path =
            folder.File(L"q" + std::to_wstring(c.width) + L"x" + std::to_wstring(c.height) + L".bmp");
        WriteBmp(path, c.width, c.height, colours);
        EXPECT_EQ(LoadPixels(path), c.expected) << c.width << "x" << c.height;
    }
    const std::wstring solid = folder.File(L"solid.bmp");
    // Three different channels, so an exchanged order would show, which white or a grey would
    // hide.
    WriteBmp(solid, 3, 2, Rgb{1, 2, 3});
    EXPECT_EQ(LoadPixels(solid), (std::vector<std::vector<Rgb>>(2, std::vector<Rgb>(3, Rgb{1, 2, 3}))));
}

TEST(HarnessPictures, ATempFolderGoesAwayWithItsFiles)
{
    std::wstring path;
    {
        TempFolder folder;
        path = folder.Path();
        WriteBmp(folder.File(L"a.bmp"), 4, 4, Rgb{});
        // Shows that the file was really there, so that its absence below means it was removed.
        EXPECT_TRUE(std::filesystem::exists(folder.File(L"a.bmp")));
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << Narrow(path);
}
