#include "mainform/mainform.h"

#include "base/random.h"
#include "imaging/picture_fit.h"
#include "settingform/settings.h"
#include "settingform/settings_store.h"
#include "win/application.h"
#include "win/picture_file.h"

#include <deque>
#include <exception>
#include <set>

TForm1* Form1 = nullptr;

std::vector<MonitorStage> Monitors;
std::vector<std::wstring> ImageFiles;
std::int32_t ImageCount = 0;
std::int32_t NextImageIndex = 0;
std::wstring CurrentImageFile;
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
std::unique_ptr<win::Bitmap> BackBuffer;
POINT StartCursorPos = {};
std::int32_t RevealState = rsRevealing;
bool PictureReady = false;
bool PauseElapsed = false;
bool PasswordCheckBusy = false;
ScreenLayout (*QueryScreenLayout)() = SystemScreenLayout;

namespace {

ScreenLayout CoveredLayout;  // what the window and the stages were last laid out for
bool Preparing = false;      // a picture is being prepared

// Errors waiting to be shown, and the picture files already reported in
// this run (the built-in picture under the empty name: an empty entry is a
// missing file, which is never reported).
std::deque<std::exception_ptr> PendingReports;
std::set<std::wstring> ReportedFiles;

//--- Monitors ----------------------------------------------------------------

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM param)
{
    auto* layout = reinterpret_cast<ScreenLayout*>(param);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    const win::Rect rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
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

// Moves the window over the virtual screen as it is now and gives every
// monitor a stage of its own, with BackBuffer black at the window's size.
// False when nothing changed since the last time.
bool CoverScreen()
{
    ScreenLayout layout = QueryScreenLayout();
    if (layout == CoveredLayout && !Monitors.empty()) return false;
    CoveredLayout = layout;
    const win::Rect& screen = layout.virtualScreen;
    if (Form1 && Form1->Handle())
        SetWindowPos(Form1->Handle(), HWND_TOPMOST, screen.left, screen.top, screen.width, screen.height,
                     SWP_NOACTIVATE);
    ScreenWidth = screen.width;
    ScreenHeight = screen.height;
    Monitors = StagesFor(MonitorsInWindow(layout.monitors, screen));
    BackBuffer->SetSize(ScreenWidth, ScreenHeight);
    BackBuffer->FillAll(RGB(0, 0, 0));
    return true;
}

//--- Reports -----------------------------------------------------------------

// The saver has been asked to end: the quit request waits in the queue.
bool QuitRequested()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

// Keeps a failed picture's error for the user, unless this file's was kept before.
void NotePictureFailure(const std::wstring& file)
{
    if (ReportedFiles.insert(file).second) PendingReports.push_back(std::current_exception());
}

//--- Preparing a picture -----------------------------------------------------

// Thrown between slices of a picture's decoding once the user's input has
// ended the saver: the picture is left unfinished and nobody is told. Not a
// std::exception, so that no handler of failures takes it for one.
struct PreparationAbandoned {};

// Between slices of decoding, which can take seconds for a large picture:
// the user's keys and mouse go to the saver window as they come (also those
// aimed at an error box that may be open), so that activity ends the saver
// at once. Timer ticks and painting wait for the picture.
void WatchInputWhilePreparing()
{
    static ULONGLONG lastLook = 0;
    const ULONGLONG now = GetTickCount64();
    if (now - lastLook < 10) return;  // each look costs a trip to the window system
    lastLook = now;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Wine hands out a waiting quit request whatever range is asked
            // for: it is put back for the message loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            throw PreparationAbandoned{};
        }
        if (Form1 && Form1->Handle())
            SendMessageW(Form1->Handle(), win::AsClientMessage(msg.message), msg.wParam, msg.lParam);
    }
    if (QuitRequested()) throw PreparationAbandoned{};
}

// The entry whose turn it is; an index past the list's end (left by a read
// of the settings that failed among the paths) counts as a missing file.
std::wstring EntryAt(std::int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= ImageFiles.size()) return {};
    return ImageFiles[static_cast<size_t>(index)];
}

// Something of that name exists: a file, or a folder that the loader will
// refuse like an unreadable file. Only what does not exist at all is missing.
bool Exists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Chooses the next picture and moves NextImageIndex on past it, whether it
// then loads or not. Returns the file to load; empty for the built-in picture.
std::wstring ChooseNextPicture()
{
    if (PlayOrder == 1) NextImageIndex = win::Random(ImageCount);
    if (ImageFiles.empty()) return {};
    CurrentImageFile = EntryAt(NextImageIndex);
    ++NextImageIndex;
    if (NextImageIndex >= ImageCount) NextImageIndex = 0;
    return Exists(CurrentImageFile) ? CurrentImageFile : std::wstring();
}

// Decodes the picture once, straight into the staged picture of every monitor.
void DrawOnEveryMonitor(const win::Picture& holder)
{
    std::vector<win::DrawTarget> targets;
    for (MonitorStage& stage : Monitors) {
        FitPicture(stage, holder.Width(), holder.Height());
        targets.push_back({stage.staged.View(), stage.picture});
    }
    holder.StretchDraw(targets, WatchInputWhilePreparing);
}

void ClearStagedPictures()
{
    for (MonitorStage& stage : Monitors) {
        win::PixelView staged = stage.staged.View();
        win::FillPixels(staged, {0, 0, staged.width, staged.height}, 0);
    }
}

// Stages the chosen file; when it cannot be loaded or decoded (damage found
// half-way included), the built-in picture takes its turn, as for a missing file.
void StageNextPicture()
{
    const std::wstring file = ChooseNextPicture();
    win::Picture holder;
    if (!file.empty()) {
        try {
            win::LoadPictureFile(file, holder);
            DrawOnEveryMonitor(holder);
            return;
        } catch (const std::exception&) {
            NotePictureFailure(file);
            ClearStagedPictures();
        }
    }
    try {
        win::LoadPictureResource(L"VELANTO", holder);
        DrawOnEveryMonitor(holder);
    } catch (const std::exception&) {
        NotePictureFailure(L"");
        ClearStagedPictures();
    }
}

}  // namespace

TForm1::TForm1()
{
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.SetEnabled(false);
    Timer2.OnTimer = [this] { Timer2Timer(); };
}

void TForm1::CreateParams(win::FormParams& params)
{
    Form::CreateParams(params);
    params.style = WS_POPUP;
    params.exStyle = WS_EX_TOPMOST;
    params.caption.clear();
    params.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Covers every monitor: window coordinates are screen coordinates moved
    // by the virtual screen's corner, which lies left of or above the
    // primary monitor when another monitor does.
    const win::Rect screen = QueryScreenLayout().virtualScreen;
    params.x = screen.left;
    params.y = screen.top;
    params.width = screen.width;
    params.height = screen.height;
}

void TForm1::FormCreate()
{
    BackBuffer = std::make_unique<win::Bitmap>();
    PasswordCheckBusy = false;
    SetCursor(nullptr);
    GetCursorPos(&StartCursorPos);
    RevealState = rsRevealing;
    NextImageIndex = 0;
    Timer1.SetEnabled(false);
    win::Randomize();
    Monitors.clear();
    CoveredLayout = {};
    ImageFiles.clear();
    PendingReports.clear();
    ReportedFiles.clear();

    PlayOrder = 0;
    TileWidth = 32;
    TileHeight = 32;
    ImageCount = 0;
    Interval = 2500;
    Pause = 1500;

    // A failed read still lets the saver run with what it has: the window
    // is finished first, then the error is reported.
    try {
        LoadSettings(ImageCount, ImageFiles);
    } catch (...) {
        PendingReports.push_back(std::current_exception());
    }

    CoverScreen();
    // The screen is covered, black, before anything can take time or show
    // a box: the desktop is never seen behind the saver's first moments.
    ShowWindow(Handle(), SW_SHOW);
    SetForegroundWindow(Handle());
    UpdateWindow(Handle());
    try {
        PrepareNextPicture();
    } catch (...) {
        // Not the picture (that is replaced by the built-in one) but the
        // means to stage it failed: the reveal timer tries again at its ticks.
        RevealState = rsNextPicture;
        PendingReports.push_back(std::current_exception());
    }
    Timer1.SetEnabled(true);
    if (displayChangeWaiting_) DisplayChanged();
    ShowPendingReports();
}

void TForm1::FormDestroy()
{
    Monitors.clear();
    Monitors.shrink_to_fit();
    CoveredLayout = {};
    ImageFiles.clear();
    ImageFiles.shrink_to_fit();
    PendingReports.clear();
    BackBuffer.reset();
}

void TForm1::DisplayChanged()
{
    displayChangeWaiting_ = true;
    // The picture being decoded is finished on the old layout first: its
    // stages are the decoder's targets.
    if (Preparing || !BackBuffer) return;
    displayChangeWaiting_ = false;
    if (!CoverScreen()) return;
    InvalidateRect(Handle(), nullptr, FALSE);
    RevealState = rsNextPicture;
}

void ShowPendingReports()
{
    static bool showing = false;
    win::Application& app = win::Application::Get();
    // One box at a time: reports that come while one is open (of this list
    // or from elsewhere) wait for the next call, at the next tick.
    if (showing || app.ErrorBoxOpen()) return;
    showing = true;
    // Once the saver is asked to end, what is left is not shown: the user has gone.
    while (!PendingReports.empty() && !QuitRequested()) {
        std::exception_ptr report = PendingReports.front();
        PendingReports.pop_front();
        app.HandleException(report);
    }
    showing = false;
}

ScreenLayout SystemScreenLayout()
{
    ScreenLayout layout;
    layout.virtualScreen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (layout.virtualScreen.width <= 0 || layout.virtualScreen.height <= 0)
        layout.virtualScreen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&layout));
    if (layout.monitors.empty())
        layout.monitors.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    return layout;
}

void PrepareNextPicture()
{
    TForm1& form = *Form1;
    form.Timer1.SetInterval(static_cast<std::uint32_t>(Interval));
    // Follows a change of the display that came without notice.
    CoverScreen();
    for (MonitorStage& stage : Monitors)
        LayOutTiles(stage, TileWidth, TileHeight);
    BackBuffer->FillAll(RGB(0, 0, 0));

    struct PreparingNow {
        PreparingNow() { Preparing = true; }
        ~PreparingNow() { Preparing = false; }
    } preparing;
    try {
        StageNextPicture();
    } catch (const PreparationAbandoned&) {
        return;  // the saver ends
    }

    form.Timer2.SetInterval(static_cast<std::uint32_t>(Pause));
    PictureReady = true;
}
