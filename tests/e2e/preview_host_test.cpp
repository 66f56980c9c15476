// The preview into a window of the screen-saver host. These tests play the
// host: they make the host windows on their own thread (painted magenta, a
// colour the preview picture does not have), pass their handles to
// velanto.scr /p or /l and look at what appears in them.
//
// The expected picture is resources/velanto_p.jpg (the resource VELANTO_P),
// 300 x 225: every host must show it with its rows and columns dropped or
// repeated to the host's size, never smoothed or cropped.

#include "tests/e2e/preview_picture.h"
#include "tests/e2e/support.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace e2e;
using testing::IsEmpty;

namespace {

constexpr Rgb kHostColour{255, 0, 255};

//--- Host windows -------------------------------------------------------------------

const wchar_t* RegisterClassIn(const wchar_t* name, Rgb colour)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;  // WM_PAINT erases with the class brush
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    return name;
}

const wchar_t* HostClass()
{
    static const wchar_t* name = RegisterClassIn(L"VelantoTestHost", kHostColour);
    return name;
}

// Another window of the host's dialog, in another colour.
constexpr Rgb kSiblingColour{0, 160, 0};
const wchar_t* SiblingClass()
{
    static const wchar_t* name = RegisterClassIn(L"VelantoTestSibling", kSiblingColour);
    return name;
}

// A window of the host, destroyed with the object unless a test did it first.
class HostWindow {
public:
    HostWindow(DWORD style, const RECT& rect, HWND parent = nullptr, const Where& where = Where::current())
        : HostWindow(HostClass(), style, rect, parent, where)
    {
    }
    HostWindow(const wchar_t* className, DWORD style, const RECT& rect, HWND parent,
               const Where& where = Where::current())
    {
        hwnd_ = CreateWindowExW(0, className, L"Vorschau", style, rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd_) throw Failure("cannot create a host window, error " + std::to_string(GetLastError()), where);
        UpdateWindow(hwnd_);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow()
    {
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }

    HWND Hwnd() const { return hwnd_; }
    // The handle as the screen-saver host writes it on the command line.
    std::wstring Number() const { return std::to_wstring(reinterpret_cast<std::intptr_t>(hwnd_)); }

    RECT Outer() const
    {
        RECT r{};
        GetWindowRect(hwnd_, &r);
        return r;
    }
    RECT Client() const
    {
        RECT r{};
        GetClientRect(hwnd_, &r);
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    void Show() const { ShowWindow(hwnd_, SW_SHOWNA); }
    void Hide() const { ShowWindow(hwnd_, SW_HIDE); }
    void Resize(int width, int height) const
    {
        SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void Destroy() const { DestroyWindow(hwnd_); }

private:
    HWND hwnd_ = nullptr;
};

constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE;
constexpr DWORD kHiddenPopup = WS_POPUP;

//--- Looking at the host ----------------------------------------------------------------

// Waits until nothing of the host's own colour is left in its client area
// and captures that area. The picture is drawn in one BitBlt: once no pixel
// of the host's colour is left, it is all there.
Capture WaitForPicture(const HostWindow& host, const Where& where = Where::current())
{
    std::optional<Capture> shot;
    WaitFor(
        "the preview drawn into the host window",
        [&] {
            shot = Capture::Area(host.Client(), where);
            return CountColour(*shot, kHostColour) == 0;
        },
        kPatience,
        [&] { return "the host's own colour at " + std::to_string(CountColour(*shot, kHostColour)) + " pixels"; },
        where);
    return *shot;
}

// Waits until the process has started and waits: its processor time
// stands still for 100 ms.
void WaitUntilIdle(const SaverProcess& saver, const Where& where = Where::current())
{
    std::chrono::milliseconds last = ProcessorTime(saver.Id());
    ULONGLONG since = GetTickCount64();
    WaitFor(
        "the preview's start over: its processor time still for 100 ms",
        [&] {
            const std::chrono::milliseconds now = ProcessorTime(saver.Id());
            if (now != last) {
                last = now;
                since = GetTickCount64();
            }
            return GetTickCount64() - since >= 100;
        },
        kPatience, [&] { return std::to_string(last.count()) + " ms of processor time"; }, where);
}

// Processor time the process uses while the test watches it for `time`.
std::chrono::milliseconds ProcessorTimeWhileWaiting(const SaverProcess& saver, Ms time)
{
    const auto before = ProcessorTime(saver.Id());
    ExpectNothingFor(time, "the preview ends", [&] { return !saver.Running(); });
    return ProcessorTime(saver.Id()) - before;
}

std::wstring WithHandle(const wchar_t* pattern, const HostWindow& host)
{
    std::wstring text = pattern;
    return text.replace(text.find(L"%s"), 2, host.Number());
}

}  // namespace

//--- Drawing ------------------------------------------------------------------------------

TEST(Preview, DrawsThePictureStretchedToTheHostWindowUntilItIsHiddenOrDestroyed)
{
    const PreviewPicture picture;
    struct Case {
        const wchar_t* arguments;
        SIZE host;
        bool destroy;  // else hidden
    };
    for (const Case& c :
         {Case{L"/p %s", {152, 112}, true}, Case{L"/l %s", {152, 112}, false}, Case{L"/p:%s", {152, 112}, false},
          Case{L"-L:%s", {152, 112}, true}, Case{L"/p %s", {300, 225}, false}, Case{L"/p %s", {400, 90}, true}}) {
        SCOPED_TRACE(Narrow(c.arguments) + " into " + std::to_string(c.host.cx) + " x " + std::to_string(c.host.cy) +
                     (c.destroy ? ", host destroyed" : ", host hidden"));
        HostWindow host(kPopup, Rect(100, 100, c.host.cx, c.host.cy));
        SaverProcess saver(WithHandle(c.arguments, host));
        const Capture shot = WaitForPicture(host);
        EXPECT_TRUE(ShowsStretched(shot, picture, c.host.cx, c.host.cy));
        EXPECT_TRUE(saver.Running()) << "the preview ended while its host window is visible";
        EXPECT_THAT(saver.WindowsShown(), IsEmpty());

        if (c.destroy)
            host.Destroy();
        else
            host.Hide();
        EXPECT_EQ(saver.WaitExit(5s), 0u);
    }
}

TEST(Preview, FramedHostGetsThePictureAtItsOuterSizeFromItsClientCorner)
{
    const PreviewPicture picture;
    HostWindow host(WS_OVERLAPPEDWINDOW | WS_VISIBLE, Rect(100, 100, 260, 200));
    const RECT outer = host.Outer();
    const RECT client = host.Client();
    ASSERT_GT(client.top, outer.top) << "the framed host has no caption";
    // The frame is drawn with the client area.
    WaitFor("the framed host shown", [&] {
        const Capture shot = Capture::Area(client);
        return CountColour(shot, kHostColour) == shot.Width() * shot.Height();
    });
    const Capture before = Capture::Area(outer);

    SaverProcess saver(L"/p " + host.Number());
    const Capture shot = WaitForPicture(host);
    EXPECT_TRUE(ShowsStretched(shot, picture, 260, 200));

    // Caption and frame keep what the host drew there.
    const Capture after = Capture::Area(outer);
    const int captionHeight = client.top - outer.top;
    EXPECT_TRUE(AreasMatch(after, before, Rect(0, 0, 260, captionHeight)));
    EXPECT_TRUE(
        AreasMatch(after, before,
                   Rect(client.right - outer.left, captionHeight, outer.right - client.right, 200 - captionHeight)));
    EXPECT_TRUE(AreasMatch(after, before, Rect(0, client.bottom - outer.top, 260, outer.bottom - client.bottom)));

    host.Destroy();
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

TEST(Preview, HiddenHostIsDrawnIntoOnceItOrItsParentBecomesVisible)
{
    const PreviewPicture picture;
    for (bool hiddenParent : {false, true}) {
        SCOPED_TRACE(hiddenParent ? "visible host in a hidden parent" : "hidden host");
        HostWindow parent(kHiddenPopup | WS_CLIPCHILDREN, Rect(100, 100, 300, 250));
        std::optional<HostWindow> hostStore;
        if (hiddenParent)
            hostStore.emplace(WS_CHILD | WS_VISIBLE, Rect(20, 30, 100, 75), parent.Hwnd());
        else
            hostStore.emplace(kHiddenPopup, Rect(100, 100, 100, 75));
        const HostWindow& host = *hostStore;
        const HostWindow& shown = hiddenParent ? parent : host;

        SaverProcess saver(L"/p " + host.Number());
        ASSERT_TRUE(ExpectNothingFor(500ms, "the preview ends before its host window is visible",
                                     [&] { return !saver.Running(); }));

        // The size it has when it becomes visible is the one that counts.
        host.Resize(152, 112);
        shown.Show();
        const Capture shot = WaitForPicture(host);
        ASSERT_EQ(shot.Width(), 152);
        EXPECT_TRUE(ShowsStretched(shot, picture, 152, 112));

        shown.Hide();
        EXPECT_EQ(saver.WaitExit(5s), 0u);
    }
}

// The host's window is a child window of the host's dialog; another window
// of the dialog above it keeps what it shows. Both clip their siblings, as
// a dialog's controls do: where overlapping children do not, Windows leaves
// open which one paints the overlap.
TEST(Preview, HostWindowInADialogIsDrawnIntoWhereItIsNotCovered)
{
    const PreviewPicture picture;
    constexpr DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    HostWindow dialog(kPopup | WS_CLIPCHILDREN, Rect(100, 100, 300, 250));
    HostWindow host(child, Rect(20, 30, 152, 112), dialog.Hwnd());
    HostWindow sibling(SiblingClass(), child, Rect(100, 90, 120, 80), dialog.Hwnd());
    SetWindowPos(sibling.Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The sibling covers the host's client area from (80, 60) on.
    const RECT client = host.Client();
    WaitFor("the sibling shown above the host", [&] {
        return CountColour(Capture::Area(Rect(client.left + 80, client.top + 60, 72, 52)), kSiblingColour) == 72 * 52;
    });
    SaverProcess saver(L"/p " + host.Number());

    // The uncovered part: the 80 columns left of the sibling, the 60 rows above it.
    WaitFor("the uncovered part of the host drawn into", [&] {
        return CountColour(Capture::Area(Rect(client.left, client.top, 80, 112)), kHostColour) == 0 &&
               CountColour(Capture::Area(Rect(client.left, client.top, 152, 60)), kHostColour) == 0;
    });
    EXPECT_TRUE(ShowsStretched(Capture::Area(Rect(client.left, client.top, 152, 60)), picture, 152, 112));
    EXPECT_TRUE(ShowsStretched(Capture::Area(Rect(client.left, client.top, 80, 112)), picture, 152, 112));
    EXPECT_TRUE(AreaHasColour(Capture::Area(Rect(client.left + 80, client.top + 60, 72, 52)), Rect(0, 0, 72, 52),
                              kSiblingColour));
}

TEST(Preview, PictureSurvivesTheHostRepainting)
{
    const PreviewPicture picture;
    struct Case {
        const char* label;
        std::function<void(const HostWindow&)> repaint;
    };
    const Case cases[] = {
        {"host invalidates itself", [](const HostWindow& h) { InvalidateRect(h.Hwnd(), nullptr, TRUE); }},
        {"host repaints at once",
         [](const HostWindow& h) {
             RedrawWindow(h.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
         }},
        {"host covered and uncovered",
         [](const HostWindow& h) {
             const RECT r = h.Outer();
             HostWindow cover(kPopup, Rect(r.left - 20, r.top - 20, 120, 100));
             WaitFor("the cover over the host",
                     [&] { return AreaHasColour(Capture::Area(h.Client()), Rect(0, 0, 90, 70), kHostColour); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HostWindow host(kPopup, Rect(100, 100, 152, 112));
        SaverProcess saver(L"/p " + host.Number());
        WaitForPicture(host);

        c.repaint(host);
        Pause(500ms);
        const Capture shot = Capture::Area(host.Client());
        EXPECT_TRUE(ShowsStretched(shot, picture, 152, 112));
    }
}

//--- Waiting ----------------------------------------------------------------------------

// A loop that never sleeps takes all of the time watched, on a busy machine
// still a good part of it; a tenth is the bound. What the waits cost is
// measured in bench/wine/dialog_bench.cpp.
TEST(Preview, WaitsWithoutKeepingAProcessorBusy)
{
    constexpr Ms watched = 2s;
    HostWindow host(kHiddenPopup, Rect(100, 100, 152, 112));
    SaverProcess saver(L"/p " + host.Number());
    WaitUntilIdle(saver);
    EXPECT_LT(ProcessorTimeWhileWaiting(saver, watched), watched / 10)
        << "waiting for the host window to become visible";

    host.Show();
    WaitForPicture(host);
    EXPECT_LT(ProcessorTimeWhileWaiting(saver, watched), watched / 10) << "waiting while the host window is visible";
}

TEST(Preview, HandleThatNamesNoWindowEndsThePreview)
{
    HostWindow gone(kPopup, Rect(100, 100, 152, 112));
    const std::wstring goneNumber = gone.Number();
    gone.Destroy();
    for (const std::wstring& arguments : {std::wstring(L"/p 0"), L"/l " + goneNumber, L"/p:" + goneNumber}) {
        SCOPED_TRACE(Narrow(arguments));
        SaverProcess saver(arguments);
        EXPECT_EQ(saver.WaitExit(5s), 0u);
        EXPECT_THAT(saver.WindowsShown(), IsEmpty());
    }

    SCOPED_TRACE("host window destroyed before it was ever visible");
    HostWindow hidden(kHiddenPopup, Rect(100, 100, 152, 112));
    SaverProcess saver(L"/p " + hidden.Number());
    ASSERT_TRUE(
        ExpectNothingFor(500ms, "the preview ends while its host window is hidden", [&] { return !saver.Running(); }));
    hidden.Destroy();
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}

//--- Instances --------------------------------------------------------------------------

TEST(Preview, RunningSaverOrSettingsDialogMakesThePreviewEndWithoutDrawing)
{
    RunningInstance running;
    HostWindow host(kPopup, Rect(100, 100, 152, 112));
    SaverProcess saver(L"/p " + host.Number());
    EXPECT_EQ(saver.WaitExit(kPatience), 0u);
    ExpectNothingFor(300ms, "the ended preview's picture in the host",
                     [&] { return CountColour(Capture::Area(host.Client()), kHostColour) != 152 * 112; });
    EXPECT_THAT(saver.WindowsShown(), IsEmpty());
}

TEST(Preview, RunningPreviewDoesNotKeepASecondOneFromDrawing)
{
    HostWindow first(kPopup, Rect(100, 100, 152, 112));
    HostWindow second(kPopup, Rect(400, 100, 152, 112));
    SaverProcess firstSaver(L"/p " + first.Number());
    WaitForPicture(first);
    SaverProcess secondSaver(L"/l " + second.Number());
    WaitForPicture(second);
    EXPECT_TRUE(firstSaver.Running());
    EXPECT_TRUE(secondSaver.Running());
}
