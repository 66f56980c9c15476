#include "saver/saver_window.h"

#include "base/random.h"
#include "saver/password_check.h"
#include "settings/store.h"
#include "ui/dpi.h"
#include "win/application.h"
#include "win/handles.h"
#include "win/picture_file.h"
#include "win/system_library.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cstring>

#include <exception>

namespace saver {

namespace {

//--- The system's seams ----------------------------------------------------------

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM param)
{
    auto* layout = reinterpret_cast<show::ScreenLayout*>(param);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    const base::Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    // Nothing here may unwind through the system's frames: a failure to
    // grow the list ends the enumeration, and the monitors found so far count.
    try {
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            layout->monitors.insert(layout->monitors.begin(), rect);
        else
            layout->monitors.push_back(rect);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void LoadBuiltInPicture(imaging::Picture& holder)
{
    win::LoadPictureResource(L"VELANTO", holder);
}

show::PointerPlace PointerNow()
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    return {cursor.x, cursor.y, ui::MonitorDpiAt(cursor)};
}

// The display's state since Windows 8, and the monitor's power before: an
// older system does not know the first. Written out here, as the system
// headers only declare them.
constexpr GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID monitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

// The session's notifications, in wtsapi32.dll: looked up once, the library
// kept for the process. Where it cannot be loaded the session counts as present.
struct SessionApi {
    using Register = BOOL(WINAPI*)(HWND, DWORD);
    using Unregister = BOOL(WINAPI*)(HWND);
    Register registerNotification = nullptr;
    Unregister unregisterNotification = nullptr;
};

const SessionApi& Sessions()
{
    static const SessionApi api = [] {
        static win::unique_hmodule wtsapi = win::LoadSystemLibrary(L"wtsapi32.dll");
        SessionApi found;
        if (!wtsapi) return found;
        found.registerNotification = reinterpret_cast<SessionApi::Register>(
            reinterpret_cast<void*>(GetProcAddress(wtsapi.get(), "WTSRegisterSessionNotification")));
        found.unregisterNotification = reinterpret_cast<SessionApi::Unregister>(
            reinterpret_cast<void*>(GetProcAddress(wtsapi.get(), "WTSUnRegisterSessionNotification")));
        if (!found.registerNotification || !found.unregisterNotification) found = {};
        return found;
    }();
    return api;
}

// The saver has been asked to end: the quit request waits in the queue.
bool QuitRequested()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

}  // namespace

show::ScreenLayout SystemScreenLayout()
{
    show::ScreenLayout layout;
    layout.virtualScreen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (layout.virtualScreen.width <= 0 || layout.virtualScreen.height <= 0)
        layout.virtualScreen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&layout));
    if (layout.monitors.empty())
        layout.monitors.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    return layout;
}

show::PictureSources SystemPictureSources()
{
    // The file system's and the resources' calls may run on any thread.
    return {Exists, win::LoadPictureFile, LoadBuiltInPicture, win::CancelReadsOfThisThread};
}

//--- Creation and end ------------------------------------------------------------

SaverWindow::SaverWindow(SaverSystem system) : system_(std::move(system)), interaction_(PasswordEnabled)
{
    revealTimer.SetEnabled(false);
    revealTimer.SetInterval(10);
    revealTimer.OnTimer = [this] { OnRevealTick(); };
    pauseTimer.SetEnabled(false);
    pauseTimer.OnTimer = [this] { OnPauseElapsed(); };
    handOver.OnArrived = [this](base::HandOverNumber number) {
        if (slideshow_) Apply(slideshow_->PictureAnnounced(number));
    };
    handOver.OnCheck = [this] { OnHandOverCheck(); };
    turnLimitTimer.SetEnabled(false);
    turnLimitTimer.OnTimer = [this] { OnTurnLimit(); };
}

void SaverWindow::CreateParams(ui::FormParams& params)
{
    Form::CreateParams(params);
    params.style = WS_POPUP;
    params.exStyle = WS_EX_TOPMOST;
    params.caption.clear();
    params.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Covers every monitor: window coordinates are screen coordinates moved
    // by the virtual screen's corner, which lies left of or above the
    // primary monitor when another monitor does.
    const base::Rect screen = system_.layout().virtualScreen;
    params.x = screen.left;
    params.y = screen.top;
    params.width = screen.width;
    params.height = screen.height;
}

show::SlideshowSeams SaverWindow::Seams()
{
    return {system_.layout,
            [this](const base::Rect& screen) { CoverWith(screen); },
            [this] { return backBuffer_.Pixels(); },
            handOver.Seams(system_.post),
            system_.pictures,
            base::Random,
            PointerNow};
}

void SaverWindow::OnCreate()
{
    SetCursor(nullptr);
    base::Randomize();
    // A failed read still lets the saver run with what it has: the window
    // is finished first, then the error is reported.
    show::Settings settings;
    std::exception_ptr readError;
    try {
        settings::LoadSettings(settings);
    } catch (...) {
        readError = std::current_exception();
    }
    slideshow_ = std::make_unique<show::Slideshow>(std::move(settings), Seams());
    slideshow_->TakePointerStart();
    if (readError) slideshow_->Report(readError);
    slideshow_->CoverScreenFirst();
    // The screen is covered, black, before anything can take time or show
    // a box: the desktop is never seen behind the saver's first moments.
    // The first picture is then prepared on the worker.
    ShowWindow(Handle(), SW_SHOW);
    SetForegroundWindow(Handle());
    UpdateWindow(Handle());
    WatchWhetherSeen();
    PrepareNextPicture();
}

// Asks only to be told: nothing here keeps the display or the machine awake.
// The display's word comes at once with its state now.
void SaverWindow::WatchWhetherSeen()
{
    displayNotification_ =
        RegisterPowerSettingNotification(Handle(), &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!displayNotification_)
        displayNotification_ = RegisterPowerSettingNotification(Handle(), &monitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (Sessions().registerNotification)
        sessionNotification_ = Sessions().registerNotification(Handle(), NOTIFY_FOR_THIS_SESSION) != FALSE;
}

void SaverWindow::StopWatching()
{
    if (displayNotification_) UnregisterPowerSettingNotification(displayNotification_);
    displayNotification_ = nullptr;
    if (sessionNotification_) Sessions().unregisterNotification(Handle());
    sessionNotification_ = false;
}

void SaverWindow::OnDestroy()
{
    // The application's error boxes no longer have this window to hand
    // the user's input to.
    win::Application& app = win::Application::Get();
    if (app.BoxOwner() == Handle()) app.SetBoxOwner(nullptr, nullptr);
    StopWatching();
    slideshow_.reset();
    backBuffer_ = win::Bitmap();
}

void SaverWindow::EndSaver()
{
    if (slideshow_) slideshow_->StopPreparation();
    win::Application::Get().Terminate();
}

//--- What the slideshow asks for ---------------------------------------------------

void SaverWindow::Apply(const show::SlideshowActions& actions)
{
    if (actions.stopPauseTimer) pauseTimer.SetEnabled(false);
    if (actions.restartRevealTimer) revealTimer.SetEnabled(false);
    if (actions.revealInterval) revealTimer.SetInterval(*actions.revealInterval);
    if (actions.pauseInterval) pauseTimer.SetInterval(*actions.pauseInterval);
    if (actions.startPauseTimer) pauseTimer.SetEnabled(true);
    if (actions.clearScreen) ClearScreen();
    if (!actions.revealed.empty()) ShowRevealed(actions.revealed);
    if (actions.repaint) InvalidateRect(Handle(), nullptr, FALSE);
    ResumeReveal();
    ShowPendingReports();
}

void SaverWindow::ResumeReveal()
{
    const bool waiting = slideshow_ && (slideshow_->Preparing() || !slideshow_->Seen());
    const bool checking = interaction_.State() == show::InteractionState::checkingPassword;
    revealTimer.SetEnabled(slideshow_ && !waiting && !checking);
    // The time left, counted anew at every step: a timer's period restarts
    // with each new interval.
    const auto limit = slideshow_ ? slideshow_->UntilTurnLimit() : std::nullopt;
    if (limit) turnLimitTimer.SetInterval(static_cast<std::uint32_t>(std::max<long long>(limit->count(), 1)));
    turnLimitTimer.SetEnabled(limit.has_value());
}

void SaverWindow::OnRevealTick()
{
    Apply(slideshow_->RevealTick());
}

void SaverWindow::OnPauseElapsed()
{
    slideshow_->PauseElapsed();
}

void SaverWindow::OnHandOverCheck()
{
    if (slideshow_) Apply(slideshow_->TakePreparedPicture());
}

void SaverWindow::OnTurnLimit()
{
    if (slideshow_) Apply(slideshow_->TurnLimitTick());
}

void SaverWindow::OnDisplayPower(bool on)
{
    if (slideshow_) Apply(slideshow_->DisplayPower(on));
}

void SaverWindow::OnSessionChange(WPARAM event)
{
    switch (event) {
        case WTS_SESSION_LOCK:
            sessionLocked_ = true;
            break;
        case WTS_SESSION_UNLOCK:
            sessionLocked_ = false;
            break;
        case WTS_CONSOLE_DISCONNECT:
        case WTS_REMOTE_DISCONNECT:
            sessionConnected_ = false;
            break;
        case WTS_CONSOLE_CONNECT:
        case WTS_REMOTE_CONNECT:
            sessionConnected_ = true;
            break;
        default:
            return;
    }
    if (slideshow_) Apply(slideshow_->SessionPresence(!sessionLocked_ && sessionConnected_));
}

void SaverWindow::OnDisplayChange()
{
    if (!slideshow_) return;
    Apply(slideshow_->DisplayChanged());
}

void SaverWindow::PrepareNextPicture()
{
    Apply(slideshow_->PrepareNextPicture());
}

//--- Drawing -------------------------------------------------------------------------

void SaverWindow::CoverWith(const base::Rect& screen)
{
    if (Handle())
        SetWindowPos(Handle(), HWND_TOPMOST, screen.left, screen.top, screen.width, screen.height, SWP_NOACTIVATE);
    backBuffer_.SetSize(screen.width, screen.height);
    backBuffer_.FillAll(RGB(0, 0, 0));
}

// The whole window, whatever the back buffer's size: where it could not be
// made, it has none.
void SaverWindow::ClearScreen()
{
    win::WindowDc window(Handle());
    RECT client = {};
    GetClientRect(Handle(), &client);
    FillRect(window.get(), &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void SaverWindow::ShowRevealed(const std::vector<base::Rect>& revealed)
{
    win::WindowDc window(Handle());
    for (const base::Rect& r : revealed)
        BitBlt(window.get(), r.left, r.top, r.width, r.height, backBuffer_.Dc(), r.left, r.top, SRCCOPY);
}

void SaverWindow::PaintFromBackBuffer()
{
    win::PaintDc paint(Handle());
    const RECT& r = paint.Area();
    if (!backBuffer_.Empty())
        BitBlt(paint.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, backBuffer_.Dc(), r.left, r.top,
               SRCCOPY);
    else
        FillRect(paint.get(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

//--- Reports -------------------------------------------------------------------------

// Shows the errors kept for the user (a failed settings read, a picture
// that failed), one box after another, once the saver's state is whole
// again. A call while a box is open, or the password is checked, returns at
// once: the open one's caller, or the next tick or hand-over, shows the rest.
void SaverWindow::ShowPendingReports()
{
    if (!slideshow_ || win::Application::Get().ErrorBoxOpen()) return;
    Interact(show::InteractionEvent::reportsDue);
}

// Stops where the user's input closed a box: the rest waits until that
// input has been handled.
void SaverWindow::ShowReports()
{
    win::Application& app = win::Application::Get();
    // Once the saver is asked to end, what is left is not shown: the user has gone.
    while (slideshow_ && interaction_.State() == show::InteractionState::showingReports && !QuitRequested()) {
        std::exception_ptr report = slideshow_->TakeReport();
        if (!report) break;
        app.HandleException(report);
    }
    Interact(show::InteractionEvent::reportsShown);
}

//--- Messages and the user's input ---------------------------------------------------

void SaverWindow::WndProc(ui::Message& message)
{
    switch (message.Msg) {
        case WM_CREATE:
            // From now on no error box stands between the user and this
            // window: it owns every box, and the input a box takes comes to
            // it as its own.
            win::Application::Get().SetBoxOwner(Handle(), [window = Handle()](UINT msg, WPARAM wParam, LPARAM lParam) {
                PostMessageW(window, msg, wParam, lParam);
            });
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            UserActive(message);
            break;
        case WM_MOUSEMOVE: {
            POINT cursor;  // a position that cannot be read counts as no movement
            if (slideshow_ && GetCursorPos(&cursor) && slideshow_->MovedBeyondThreshold(cursor.x, cursor.y))
                UserActive(message);
            break;
        }
        case WM_DISPLAYCHANGE:
            // A monitor came, went or changed its size: cover the new desktop.
            OnDisplayChange();
            break;
        case WM_POWERBROADCAST:
            if (message.WParam == PBT_POWERSETTINGCHANGE && message.LParam) {
                const auto& setting = *reinterpret_cast<const POWERBROADCAST_SETTING*>(message.LParam);
                if ((IsEqualGUID(setting.PowerSetting, consoleDisplayState) ||
                     IsEqualGUID(setting.PowerSetting, monitorPowerOn)) &&
                    setting.DataLength >= sizeof(DWORD)) {
                    DWORD state = 0;  // off; 1 on, 2 dimmed, which is still seen
                    std::memcpy(&state, setting.Data, sizeof state);
                    OnDisplayPower(state != 0);
                }
                message.Result = TRUE;
                return;
            }
            break;
        case WM_WTSSESSION_CHANGE:
            OnSessionChange(message.WParam);
            break;
        case WM_ENDSESSION:
            // The session ends: so does the saver, also where the process is
            // not ended right after (a restart manager closing programs).
            if (message.WParam) Interact(show::InteractionEvent::sessionEnded);
            break;
        case WM_PAINT:
            PaintFromBackBuffer();
            return;
        case WM_ERASEBKGND:
            message.Result = 1;  // the paint covers everything
            return;
        case WM_SYSCOMMAND:
            // Alt+F4 must not end a saver whose password was not asked for; the
            // key itself already went through the interaction.
            if ((message.WParam & 0xFFF0) == SC_CLOSE || (message.WParam & 0xFFF0) == SC_SCREENSAVE) return;
            break;
    }
    Form::WndProc(message);
}

// Activity while an error box is open closes the box, and the activity is
// handled once more after the box's own loop has ended: so the password
// dialog never opens over a box that is going away, nor belongs to it.
void SaverWindow::UserActive(const ui::Message& message)
{
    const auto key = static_cast<unsigned>(message.WParam);
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) interaction_.KeyPressed(key);
    if ((message.Msg == WM_KEYUP || message.Msg == WM_SYSKEYUP) && !interaction_.KeyReleased(key)) return;
    const bool closedBox = win::Application::Get().CloseErrorBox();
    Interact(closedBox ? show::InteractionEvent::activityClosingBox : show::InteractionEvent::activity, &message);
}

void SaverWindow::Interact(show::InteractionEvent event, const ui::Message* input)
{
    switch (interaction_.Step(event)) {
        case show::InteractionAction::none:
            break;
        case show::InteractionAction::handleAgain:
            if (input) PostMessageW(Handle(), input->Msg, input->WParam, input->LParam);
            break;
        case show::InteractionAction::checkPassword:
            CheckPassword();
            break;
        case show::InteractionAction::endSaver:
            EndSaver();
            break;
        case show::InteractionAction::showReports:
            ShowReports();
            break;
    }
}

void SaverWindow::CheckPassword()
{
    revealTimer.SetEnabled(false);
    // Whatever happens during the check, the saver must not stay frozen
    // with its reveal stopped and every later check refused. The reveal
    // goes on unless a picture is still being prepared. The check's end
    // asks nothing more of the window.
    struct CheckEnded {
        SaverWindow& saver;
        ~CheckEnded()
        {
            saver.interaction_.Step(show::InteractionEvent::passwordCheckEnded);
            saver.ResumeReveal();
        }
    } checkEnded{*this};

    if (VerifyPassword()) Interact(show::InteractionEvent::passwordAccepted);
    if (slideshow_) slideshow_->TakePointerStart();

    // After the dialog, whatever it answered (an ending saver still gets
    // here): the reveal goes on where it stopped (CheckEnded), over the
    // screen as it was before the dialog covered it.
    win::WindowDc window(Handle());
    BitBlt(window.get(), 0, 0, backBuffer_.Width(), backBuffer_.Height(), backBuffer_.Dc(), 0, 0, SRCCOPY);
}

}  // namespace saver
