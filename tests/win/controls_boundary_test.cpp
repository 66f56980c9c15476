// The boundary between the system's calls and the program's code: an error
// raised in any kind of callback (the window procedure of a form or of a
// control, a subclass procedure, painting, an enumeration callback, a timer
// tick) comes up as the application's error box, and the program goes on;
// one that the system would ask again and again comes up once.
// The box never stays stuck, and while a window owns the boxes, the input
// a box takes reaches the owner's handler.

#include "app/dispatch.h"
#include "base/error.h"
#include "tests/win/box_watcher.h"
#include "tests/win/controls_fixture.h"
#include "ui/bitmap_button.h"
#include "ui/dpi.h"
#include "win/handles.h"
#include "win/timer.h"
#include "win/window_class.h"

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace controls_test;

namespace {

constexpr wchar_t title[] = L"Velanto-Grenztest";
constexpr UINT WM_FAIL = WM_APP + 7;

using box_test::BoxWatcher;

// The application's title for the boxes of these tests, put back afterwards.
class Titled : public testing::Test {
private:
    box_test::AppTitle title_{title};
};

// Red, where a paint that fails has drawn before it failed.
constexpr COLORREF halfDrawn = RGB(255, 0, 0);

void FillHalfDrawn(HDC dc, const RECT& rect)
{
    win::unique_gdiobj red(CreateSolidBrush(halfDrawn));
    FillRect(dc, &rect, static_cast<HBRUSH>(red.get()));
}

// A control of a window class of our own, as images are; its
// reaction to WM_FAIL and its painting are the test's.
class TestControl : public ui::WinControl {
public:
    std::function<void()> onFail;
    std::function<void()> onPaint;  // runs after the control has drawn itself red
    int failures = 0;

    void CreateOn(ui::DialogForm& form, int id) override
    {
        ui::RegisterControlClass(L"TBoundaryTestControl", LoadCursorW(nullptr, IDC_ARROW));
        window_ = MakeWindow(form, id, L"TBoundaryTestControl", L"", 0);
    }
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_FAIL && onFail) onFail();
        if (msg == WM_PAINT) {
            win::PaintDc paint(window_);
            if (onPaint) {
                RECT client;
                GetClientRect(window_, &client);
                FillHalfDrawn(paint.get(), client);
                onPaint();
            }
            return 0;
        }
        return DefWindowProcW(window_, msg, wParam, lParam);
    }
};

class FailingGraphic : public ui::GraphicControl {
public:
    std::function<void()> onPaint;  // runs after the graphic has drawn itself red
    void Paint(HDC dc, int dpi) const override
    {
        if (!onPaint) return;
        FillHalfDrawn(dc, ui::ScaleRect(bounds_.left, bounds_.top, bounds_.width, bounds_.height, dpi));
        onPaint();
    }
};

class TestSubclass : public win::SubclassObject {
public:
    std::function<void()> onFail;
    std::function<void()> onPaint;  // before the control paints
    LRESULT HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_FAIL && onFail) onFail();
        if (msg == WM_PAINT && onPaint) onPaint();
        return DefSubclassProc(window, msg, wParam, lParam);
    }
};

class FailingForm : public TestForm {
public:
    std::function<void()> onFail;
    // Any message, before the form handles it.
    std::function<void(UINT msg)> onMessage;
    int pointerMoves = 0;

protected:
    void WndProc(ui::Message& message) override
    {
        if (message.Msg == WM_FAIL && onFail) onFail();
        if (message.Msg == WM_MOUSEMOVE) ++pointerMoves;
        if (onMessage) onMessage(message.Msg);
        TestForm::WndProc(message);
    }
};

LRESULT CALLBACK RefuseEveryWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return msg == WM_NCCREATE ? FALSE : DefWindowProcW(window, msg, wParam, lParam);
}

[[noreturn]] void RaiseOwn()
{
    base::Raise(base::Error(L"Eigener Fehler"));
}

}  // namespace

using Boundary = Titled;

TEST_F(Boundary, AnErrorInAnyCallbackGivesTheBoxAndTheProgramGoesOn)
{
    struct Row {
        const char* label;
        std::function<void()> raise;  // raises inside the callback
        std::wstring text;            // what the box must say
    };
    const std::vector<Row> throwers = {
        {"our error", RaiseOwn, L"Eigener Fehler."},
        {"a standard error", [] { throw std::runtime_error("standard"); }, L"standard."},
        {"out of memory", [] { throw std::bad_alloc(); }, L"Zu wenig Arbeitsspeicher."},
        {"no exception class", [] { throw 42; }, L"Unbekannter Fehler."},
    };

    FailingForm form;
    TestControl control;
    control.SetBounds({10, 10, 60, 30});
    FailingGraphic graphic;
    graphic.SetBounds({100, 10, 40, 40});
    form.Add(control);
    form.Add(graphic);
    ShowInFront(form);
    HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 10, 60, 80, 20, form.Handle(), nullptr, nullptr,
                                nullptr);
    ASSERT_NE(edit, nullptr);
    TestSubclass subclass;
    win::Subclass(edit, subclass);
    win::Timer timer;

    struct Callback {
        const char* label;
        std::function<void(const std::function<void()>&)> run;  // makes the system call back
    };
    const std::vector<Callback> callbacks = {
        {"form's window procedure",
         [&](auto& raise) {
             form.onFail = raise;
             SendMessageW(form.Handle(), WM_FAIL, 0, 0);
             form.onFail = nullptr;
         }},
        {"control's window procedure",
         [&](auto& raise) {
             control.onFail = raise;
             SendMessageW(control.Handle(), WM_FAIL, 0, 0);
             control.onFail = nullptr;
         }},
        {"subclass procedure",
         [&](auto& raise) {
             subclass.onFail = raise;
             SendMessageW(edit, WM_FAIL, 0, 0);
             subclass.onFail = nullptr;
         }},
        {"control's painting",
         [&](auto& raise) {
             control.onPaint = raise;
             InvalidateRect(control.Handle(), nullptr, TRUE);
             UpdateWindow(control.Handle());
             Pump();  // a failed paint is not asked again
             control.onPaint = nullptr;
         }},
        {"form's painting",
         [&](auto& raise) {
             graphic.onPaint = raise;
             InvalidateRect(form.Handle(), nullptr, TRUE);
             UpdateWindow(form.Handle());
             Pump();
             graphic.onPaint = nullptr;
         }},
        {"enumeration callback inside a window procedure",
         [&](auto& raise) {
             form.onFail = [&] {
                 win::ForEachThreadWindow(GetCurrentThreadId(), [&](HWND) -> bool {
                     raise();
                     return true;
                 });
             };
             SendMessageW(form.Handle(), WM_FAIL, 0, 0);
             form.onFail = nullptr;
         }},
        {"timer tick",
         [&](auto& raise) {
             timer.OnTimer = [&] {
                 timer.SetEnabled(false);
                 raise();
             };
             timer.SetInterval(10);
             timer.SetEnabled(true);
             for (int i = 0; i < 20 && timer.Enabled(); ++i)
                 Pump();
             timer.OnTimer = nullptr;
         }},
    };

    for (const Callback& callback : callbacks) {
        for (const Row& row : throwers) {
            SCOPED_TRACE(std::string(callback.label) + ", " + row.label);
            BoxWatcher watcher(title);
            callback.run(row.raise);
            Pump();
            EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{row.text});
            // The program goes on: its windows answer and paint again.
            EXPECT_TRUE(IsWindow(form.Handle()) && IsWindowVisible(form.Handle()));
            EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 0);
            EXPECT_TRUE(
                RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN));
        }
    }
    win::RemoveSubclass(edit, subclass);
}

namespace {

// A dialog whose handlers the system calls again by itself, with a button
// that tells whether the dialog still answers.
struct RepeatedCallsDialog {
    RepeatedCallsDialog()
    {
        control.SetBounds({10, 10, 60, 30});
        graphic.SetBounds({100, 10, 40, 40});
        button.SetBounds({120, 120, 110, 25});
        button.SetCaption(L"Weiter");
        button.OnClick = [this] { ++clicks; };
        form.Add(control);
        form.Add(graphic);
        form.Add(button);
        ShowInFront(form);
        edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 10, 60, 80, 20, form.Handle(), nullptr, nullptr,
                               nullptr);
        win::Subclass(edit, subclass);
        Pump();
    }
    RepeatedCallsDialog(const RepeatedCallsDialog&) = delete;
    RepeatedCallsDialog& operator=(const RepeatedCallsDialog&) = delete;
    ~RepeatedCallsDialog() { win::RemoveSubclass(edit, subclass); }

    // What the system does where a box stood once it has closed, and after
    // anything else that invalidates a window (a display, DPI or theme
    // change, a restore): the form is drawn again, with its frame, its
    // background and its controls.
    void Repaint()
    {
        RedrawWindow(form.Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
    }

    // What the system does as the user moves the pointer over the form (to
    // reach its button): the pointer goes to another point of the form's
    // background, which asks the form for its cursor, then tells it of the
    // move.
    void MovePointer()
    {
        static int step = 0;
        POINT at = {30 + 10 * (++step % 8), 100};
        ClientToScreen(form.Handle(), &at);
        const int before = form.pointerMoves;
        SetCursorPos(at.x, at.y);
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (form.pointerMoves == before && GetTickCount64() < deadline)
            Pump();
        EXPECT_GT(form.pointerMoves, before) << "the move did not reach the form";
    }

    // The colour at a point of a window's client area.
    static COLORREF PixelAt(HWND window, POINT at)
    {
        win::WindowDc dc(window);
        return GetPixel(dc.get(), at.x, at.y) & 0xFFFFFF;
    }

    FailingForm form;
    TestControl control;
    FailingGraphic graphic;
    ui::BitmapButton button;
    HWND edit = nullptr;
    TestSubclass subclass;
    int clicks = 0;
};

}  // namespace

// A handler that the system calls again by itself (painting, a control's
// colours, the pointer's questions) and that fails gives its box once, not
// at every call; the window draws its background meanwhile, so that no
// half-drawn picture stays, and the dialog keeps answering. Once the
// handler has succeeded again, its next failure is told again. Without
// that, the box that a paint gives is repainted over when it closes, and
// the next box comes without end.
TEST_F(Boundary, AFailureThatTheSystemAsksAgainIsToldOnce)
{
    using Dialog = RepeatedCallsDialog;
    // `fail` makes the handler run `raise` (nullptr: the handler succeeds).
    using Fail = std::function<void(Dialog&, std::function<void()> raise)>;
    auto atMessage = [](UINT failing) -> Fail {
        return [failing](Dialog& d, std::function<void()> raise) {
            d.form.onMessage = nullptr;
            if (raise)
                d.form.onMessage = [failing, raise](UINT msg) {
                    if (msg == failing) raise();
                };
        };
    };
    struct Row {
        const char* label;
        Fail fail;
        bool byThePointer;  // asked as the pointer moves, else as the form is drawn
        // Where the failing handler has drawn red before it failed: the
        // window and a point of its client area; nullptr where it has not.
        std::function<std::pair<HWND, POINT>(Dialog&)> halfDrawn;
    };
    const std::vector<Row> rows = {
        {"form's painting", [](Dialog& d, auto raise) { d.graphic.onPaint = raise; }, false,
         [](Dialog& d) {
             RECT r = ui::ScaleRect(100, 10, 40, 40, d.form.Dpi());
             return std::pair{d.form.Handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
         }},
        {"control's painting", [](Dialog& d, auto raise) { d.control.onPaint = raise; }, false,
         [](Dialog& d) {
             return std::pair{d.control.Handle(), POINT{5, 5}};
         }},
        {"subclassed control's painting, before it began", [](Dialog& d, auto raise) { d.subclass.onPaint = raise; },
         false, nullptr},
        {"form's background", atMessage(WM_ERASEBKGND), false, nullptr},
        {"form's frame", atMessage(WM_NCPAINT), false, nullptr},
        {"a control's colours", atMessage(WM_CTLCOLOREDIT), false, nullptr},
        {"an owner-drawn button", atMessage(WM_DRAWITEM), false, nullptr},
        {"form's pointer", atMessage(WM_SETCURSOR), true, nullptr},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Dialog dialog;
        BoxWatcher watcher(title);
        int raised = 0;
        auto raise = [&raised] {
            ++raised;
            RaiseOwn();
        };
        // The first call gives the box; the others come after it has closed.
        auto askAgain = [&] { row.byThePointer ? dialog.MovePointer() : dialog.Repaint(); };
        row.fail(dialog, raise);
        for (int i = 0; i < 4; ++i)
            askAgain();
        EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"Eigener Fehler."});
        EXPECT_GE(raised, 4) << "the handler was asked again and failed each time";
        if (row.halfDrawn) {
            auto [window, at] = row.halfDrawn(dialog);
            EXPECT_EQ(Dialog::PixelAt(window, at), GetSysColor(COLOR_BTNFACE) & 0xFFFFFF)
                << "the window's background stands where the failed paint drew";
        }
        // The dialog answers: its button takes Enter, and it closes.
        dialog.button.SetFocus();
        PressKey(dialog.button.Handle(), VK_RETURN);
        EXPECT_EQ(dialog.clicks, 1);

        // Once the handler has succeeded, its next failure is told again.
        row.fail(dialog, nullptr);
        askAgain();
        row.fail(dialog, raise);
        askAgain();
        askAgain();
        row.fail(dialog, nullptr);
        EXPECT_EQ(watcher.Texts(), (std::vector<std::wstring>{L"Eigener Fehler.", L"Eigener Fehler."}));

        PostMessageW(dialog.form.Handle(), WM_CLOSE, 0, 0);
        Pump();
        EXPECT_FALSE(IsWindowVisible(dialog.form.Handle())) << "the dialog closed";
    }
}

// A timer that fails at every tick, as the saver's reveal would when its
// drawing keeps failing: the ticks go on while the box is open (its loop
// handles them), and their errors bring no second box.
TEST_F(Boundary, ATimerThatFailsAtEveryTickGivesOneBoxWhileItIsOpen)
{
    BoxWatcher watcher(title, [](HWND box) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    win::Timer timer;
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 5) timer.SetEnabled(false);
        RaiseOwn();
    };
    timer.SetInterval(10);
    timer.SetEnabled(true);
    for (int i = 0; i < 100 && timer.Enabled(); ++i)
        Pump();
    Pump();
    EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"Eigener Fehler."});
    EXPECT_EQ(ticks, 5) << "ticks handled, those in the box's loop among them";
}

TEST(ThreadWindows, AnErrorStopsTheEnumerationAndIsRaisedAfterIt)
{
    TestForm first, second;
    first.Create();
    second.Create();
    int visited = 0;
    EXPECT_THROW(win::ForEachThreadWindow(GetCurrentThreadId(),
                                          [&](HWND) -> bool {
                                              ++visited;
                                              RaiseOwn();
                                          }),
                 base::Error);
    EXPECT_EQ(visited, 1);
}

// An error raised while a box is open is not shown over it; once the box
// has closed, the next error is shown again.
TEST_F(Boundary, TheBoxIsShownAgainForTheNextErrorOnceItHasClosed)
{
    win::Application& app = win::Application::Get();
    FailingForm form;
    ShowInFront(form);
    BoxWatcher watcher(title, [&](HWND box) {
        PostMessageW(form.Handle(), WM_FAIL, 0, 0);  // handled by the box's loop, before OK
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    int raised = 0;
    form.onFail = [&] {
        ++raised;
        if (raised == 1) app.HandleException(base::Error(L"zuerst"));
        RaiseOwn();
    };
    SendMessageW(form.Handle(), WM_FAIL, 0, 0);
    SendMessageW(form.Handle(), WM_FAIL, 0, 0);
    Pump();
    EXPECT_EQ(watcher.Texts(), (std::vector<std::wstring>{L"zuerst.", L"Eigener Fehler.", L"Eigener Fehler."}));
    EXPECT_EQ(raised, 5) << "errors raised, shown or not";
}

// A box owner: the box leaves it enabled, shows it first when it is
// hidden, and hands the keys and clicks it takes to the owner's handler,
// acting on none of them itself. The handler closes the box.
TEST_F(Boundary, TheInputTheBoxTakesReachesTheBoxOwnersHandler)
{
    win::Application& app = win::Application::Get();
    FailingForm owner;
    std::vector<UINT> seen;
    bool enabledDuringBox = false;
    bool visibleDuringBox = false;
    HWND ownerDuringBox = nullptr;
    owner.onFail = RaiseOwn;
    owner.Create();  // hidden
    struct Unset {
        ~Unset() { win::Application::Get().SetBoxOwner(nullptr, nullptr); }
    } unset;
    app.SetBoxOwner(owner.Handle(), [&](UINT msg, WPARAM, LPARAM lParam) {
        // Real movement of the pointer over the box is not the test's.
        const bool postedMove = msg == WM_MOUSEMOVE && lParam == MAKELPARAM(5, 5);
        if (msg != WM_KEYDOWN && msg != WM_LBUTTONDOWN && !postedMove) return;
        seen.push_back(msg);
        if (msg == WM_LBUTTONDOWN) app.CloseErrorBox();
    });

    BoxWatcher watcher(title, [&](HWND box) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        enabledDuringBox = IsWindowEnabled(owner.Handle());
        ownerDuringBox = GetWindow(box, GW_OWNER);
        visibleDuringBox = IsWindowVisible(owner.Handle());
        HWND ok = GetDlgItem(box, IDOK);
        PostMessageW(ok, WM_KEYDOWN, VK_RETURN, 1);  // swallowed: the box stays
        PostMessageW(ok, WM_KEYUP, VK_RETURN, 0xC0000001);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PostMessageW(box, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    });
    SendMessageW(owner.Handle(), WM_FAIL, 0, 0);
    Pump();

    EXPECT_EQ(watcher.Texts(), std::vector<std::wstring>{L"Eigener Fehler."});
    EXPECT_TRUE(enabledDuringBox);
    EXPECT_TRUE(visibleDuringBox);
    EXPECT_EQ(ownerDuringBox, owner.Handle()) << "the box stands above the box owner";
    EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_MOUSEMOVE, WM_LBUTTONDOWN}));
    EXPECT_FALSE(app.ErrorBoxOpen());
}

// The host's window as the refused dialog's window found it.
HWND refusedDialogHost = nullptr;
bool hostEnabledAtRefusal = true;

LRESULT CALLBACK RefuseNotingTheHost(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) hostEnabledAtRefusal = IsWindowEnabled(refusedDialogHost);
    return RefuseEveryWindow(window, msg, wParam, lParam);
}

// The settings mode disables the host's window as its dialog's window is
// being created. When that window cannot be created, the error leaves the
// mode, and the host is enabled again on the way out. (A window class of
// the dialog's name that refuses every window stands in for the failure.)
TEST(SettingsMode, AFailedCreationOfTheDialogGivesTheHostWindowBack)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW refusing = {};
    refusing.cbSize = sizeof(refusing);
    refusing.lpfnWndProc = RefuseNotingTheHost;
    refusing.hInstance = instance;
    refusing.lpszClassName = L"TForm2";
    ASSERT_TRUE(RegisterClassExW(&refusing));
    HWND host = CreateWindowExW(0, L"Static", L"host", WS_POPUP | WS_VISIBLE, 20, 20, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    win::Application& app = win::Application::Get();
    const std::wstring title = app.Title();

    refusedDialogHost = host;
    std::wstring error;
    try {
        app::RunMode(app::ParsedSwitch{L"C", std::to_wstring(reinterpret_cast<std::uintptr_t>(host))});
    } catch (const std::exception& e) {
        error = base::MessageOf(e);
    }
    EXPECT_EQ(error, L"Fenster konnte nicht erzeugt werden");
    EXPECT_FALSE(hostEnabledAtRefusal) << "the host was not disabled as the dialog's window was made";
    EXPECT_TRUE(IsWindowEnabled(host));

    app.DestroyForms();
    app.SetTitle(title);
    refusedDialogHost = nullptr;
    DestroyWindow(host);
    UnregisterClassW(L"TForm2", instance);
}
