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
int StartCursorDpi = 96;
std::int32_t RevealState = rsRevealing;
bool PictureReady = false;
bool PauseElapsed = false;
bool PasswordCheckBusy = false;
ScreenLayout (*QueryScreenLayout)() = SystemScreenLayout;

namespace {

ScreenLayout CoveredLayout;  // what the window and BackBuffer were last laid out for

// The preparation that runs, its number and its file; at most one.
std::unique_ptr<PicturePreparation> Preparation;
WPARAM PreparationNumber = 0;
std::wstring PreparationFile;

// Errors waiting to be shown, and the picture files already reported in
// this run (the built-in picture under the empty name: an empty entry is a
// missing file, which is never reported).
std::deque<std::exception_ptr> PendingReports;
std::set<std::wstring> ReportedFiles;
bool StagingFailureReported = false;  // the screen could not be covered, or no picture staged
bool ReportsHeld = false;             // input closed a box: it is handled first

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

// Moves the window over the virtual screen as it is now, with BackBuffer
// black at the window's size; the stages of the old layout go. False when
// nothing changed since the last time. Raises when BackBuffer cannot be
// made: the layout then counts as not covered, so the next call tries again.
bool CoverScreen()
{
    ScreenLayout layout = QueryScreenLayout();
    if (layout == CoveredLayout && !BackBuffer->Empty()) return false;
    const win::Rect& screen = layout.virtualScreen;
    if (Form1 && Form1->Handle())
        SetWindowPos(Form1->Handle(), HWND_TOPMOST, screen.left, screen.top, screen.width, screen.height,
                     SWP_NOACTIVATE);
    ScreenWidth = screen.width;
    ScreenHeight = screen.height;
    Monitors.clear();
    CoveredLayout = {};
    BackBuffer->SetSize(ScreenWidth, ScreenHeight);
    BackBuffer->FillAll(RGB(0, 0, 0));
    CoveredLayout = std::move(layout);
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
void NotePictureFailure(const PictureFailure& failure)
{
    if (ReportedFiles.insert(failure.file).second) PendingReports.push_back(failure.error);
}

// Keeps the error that kept a picture from being staged at all, the first
// time in this run: the next tick tries again, and would say the same.
void NoteStagingFailure(std::exception_ptr error)
{
    if (StagingFailureReported) return;
    StagingFailureReported = true;
    PendingReports.push_back(error);
}

//--- Preparing a picture -----------------------------------------------------

// The entry whose turn it is; an index past the list's end (left by a read
// of the settings that failed among the paths) counts as a missing file.
std::wstring EntryAt(std::int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= ImageFiles.size()) return {};
    return ImageFiles[static_cast<size_t>(index)];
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
    return CurrentImageFile;
}

// The staged pictures of the last picture, given to the worker to be used
// again: while a picture is prepared the window shows BackBuffer only.
std::vector<win::PixelBuffer> TakeStagedPictures()
{
    std::vector<win::PixelBuffer> staged;
    for (MonitorStage& stage : Monitors)
        staged.push_back(std::move(stage.staged));
    Monitors.clear();
    return staged;
}

// Starts the worker on `file` for the monitors as they are covered now.
// Timer1 stands still until the hand-over.
void StartPreparation(const std::wstring& file)
{
    PreparationOrder order{file, MonitorsInWindow(CoveredLayout.monitors, CoveredLayout.virtualScreen), TileWidth,
                           TileHeight, TakeStagedPictures()};
    const WPARAM number = ++PreparationNumber;
    const HWND window = Form1->Handle();
    Preparation = std::make_unique<PicturePreparation>(std::move(order), SaverPictureSources(), [window, number] {
        PostMessageW(window, TForm1::WM_PICTURE_PREPARED, number, 0);
    });
    PreparationFile = file;
    Form1->ResumeReveal();
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void LoadBuiltInPicture(win::Picture& holder)
{
    win::LoadPictureResource(L"VELANTO", holder);
}

}  // namespace

PictureSources SystemPictureSources()
{
    // The file system's and the resources' calls may run on any thread.
    return {Exists, win::LoadPictureFile, LoadBuiltInPicture};
}

PictureSources (*SaverPictureSources)() = SystemPictureSources;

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
    TakeStartCursorPos();
    RevealState = rsRevealing;
    NextImageIndex = 0;
    Timer1.SetEnabled(false);
    win::Randomize();
    Monitors.clear();
    CoveredLayout = {};
    ImageFiles.clear();
    PendingReports.clear();
    ReportedFiles.clear();
    StagingFailureReported = false;
    ReportsHeld = false;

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

    try {
        CoverScreen();
    } catch (...) {
        NoteStagingFailure(std::current_exception());
    }
    // The screen is covered, black, before anything can take time or show
    // a box: the desktop is never seen behind the saver's first moments.
    // The first picture is then prepared on the worker.
    ShowWindow(Handle(), SW_SHOW);
    SetForegroundWindow(Handle());
    UpdateWindow(Handle());
    PrepareNextPicture();
    ShowPendingReports();
}

void TForm1::FormDestroy()
{
    StopPicturePreparation();
    // The application's error boxes no longer have this window to hand
    // the user's input to.
    win::Application& app = win::Application::Get();
    if (app.InputWatch() == Handle()) app.SetInputWatch(nullptr);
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
    if (!BackBuffer) return;
    try {
        if (!CoverScreen()) return;
        InvalidateRect(Handle(), nullptr, FALSE);
        RevealState = rsNextPicture;
        if (Preparation) {
            // The picture being prepared is the one whose turn it is: it is
            // prepared anew for the new monitors.
            StopPicturePreparation();
            StartPreparation(PreparationFile);
        }
    } catch (...) {
        // The next tick tries again, as after any failure to stage.
        NoteStagingFailure(std::current_exception());
        StopPicturePreparation();
        RevealState = rsNextPicture;
        ResumeReveal();
        ShowPendingReports();
    }
}

void TForm1::ResumeReveal()
{
    Timer1.SetEnabled(!Preparation && !PasswordCheckBusy);
}

void TForm1::PicturePrepared(WPARAM number)
{
    // A message of a preparation stopped meanwhile is dropped.
    if (!Preparation || number != PreparationNumber || !Preparation->Ready()) return;
    const std::unique_ptr<PicturePreparation> done = std::move(Preparation);
    try {
        PreparedPicture picture = done->Take();
        Monitors = std::move(picture.stages);
        for (const PictureFailure& failure : picture.failures)
            NotePictureFailure(failure);
        Timer2.SetInterval(static_cast<std::uint32_t>(Pause));
        PictureReady = true;
        RevealState = rsRevealing;
    } catch (...) {
        // Nothing could be staged: the state stays at the change of
        // picture, and the next tick tries again.
        NoteStagingFailure(std::current_exception());
    }
    ResumeReveal();
    ShowPendingReports();
}

void ShowPendingReports()
{
    static bool showing = false;
    win::Application& app = win::Application::Get();
    // One box at a time: reports that come while one is open (of this list
    // or from elsewhere) wait for the next call, at the next tick or
    // hand-over. None shows over the password dialog.
    if (showing || app.ErrorBoxOpen() || PasswordCheckBusy) return;
    showing = true;
    // Once the saver is asked to end, what is left is not shown: the user has gone.
    while (!PendingReports.empty() && !ReportsHeld && !QuitRequested()) {
        std::exception_ptr report = PendingReports.front();
        PendingReports.pop_front();
        app.HandleException(report);
    }
    showing = false;
}

void HoldPendingReports()
{
    ReportsHeld = true;
}

void ReleasePendingReports()
{
    ReportsHeld = false;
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
    if (Preparation) return;  // one preparation at a time
    TForm1& form = *Form1;
    form.Timer1.SetInterval(static_cast<std::uint32_t>(Interval));
    try {
        // Follows a change of the display that came without notice.
        CoverScreen();
        BackBuffer->FillAll(RGB(0, 0, 0));
        StartPreparation(ChooseNextPicture());
    } catch (...) {
        // Not even the screen could be covered, or no worker started: the
        // state stays at the change of picture, and Timer1's next tick tries again.
        NoteStagingFailure(std::current_exception());
        RevealState = rsNextPicture;
        form.ResumeReveal();
    }
}

bool PicturePreparing()
{
    return Preparation != nullptr;
}

void StopPicturePreparation()
{
    Preparation.reset();
}
