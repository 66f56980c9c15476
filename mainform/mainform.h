#pragma once
// The saver window: black, borderless, topmost, covering every monitor (the
// whole virtual screen), without a mouse pointer. It stages each picture on
// every monitor, reveals it tile by tile and ends on user activity.
//
// The window's thread never waits on a file or a decoder: each picture is
// prepared on a worker (picture_preparation.h) and handed over with a
// posted message. While a picture is prepared, Timer1 stands still; it
// runs again, its period starting anew, once the picture is handed over.

#include "mainform/monitor_stage.h"
#include "mainform/picture_preparation.h"
#include "ui/form.h"
#include "win/bitmap.h"
#include "win/timer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TForm1 : public win::Form {
public:
    TForm1();

    // Posted by the worker when the picture it prepared can be taken;
    // wParam is the preparation's number.
    static constexpr UINT WM_PICTURE_PREPARED = WM_APP + 16;

    win::Timer Timer1;  // the reveal timer
    win::Timer Timer2;  // the pause timer

    void Timer1Timer();
    void Timer2Timer();

    // The display configuration changed (WM_DISPLAYCHANGE): the window
    // covers the new virtual screen at once, black. A picture being prepared
    // is prepared anew for the new monitors; otherwise the next picture is
    // laid out for them at the next tick.
    void DisplayChanged();

    // Timer1 runs unless a picture is being prepared or the password is
    // being checked.
    void ResumeReveal();

protected:
    void CreateParams(win::FormParams& params) override;
    void FormCreate() override;
    void FormDestroy() override;
    void WndProc(win::Message& message) override;
    const wchar_t* ClassName() const override { return L"TForm1"; }

private:
    void ShowRevealed(const std::vector<win::Rect>& revealed);
    void ChangePicture();
    void PaintFromBackBuffer();
    // The worker's message that preparation `id` has its result.
    void PicturePrepared(WPARAM id);
};

extern TForm1* Form1;

// States of the reveal cycle.
enum : std::int32_t {
    rsRevealing = 0,
    rsPauseStart = 5,
    rsPausing = 6,
    rsNextPicture = 10,
};

// The state of the saver display. One of each per process.
extern std::vector<MonitorStage> Monitors;    // one stage per monitor, the primary first
extern std::vector<std::wstring> ImageFiles;  // the configured picture paths
extern std::int32_t ImageCount;
extern std::int32_t NextImageIndex;
extern std::wstring CurrentImageFile;
extern std::int32_t ScreenWidth;  // the window's size: the whole virtual screen
extern std::int32_t ScreenHeight;
extern std::unique_ptr<win::Bitmap> BackBuffer;  // what the window should show
extern POINT StartCursorPos;
extern int StartCursorDpi;  // of the monitor StartCursorPos is on
extern std::int32_t RevealState;
extern bool PictureReady;
extern bool PauseElapsed;
extern bool PasswordCheckBusy;

// The virtual screen and the monitors in it, in screen coordinates, the
// primary monitor first.
struct ScreenLayout {
    win::Rect virtualScreen;
    std::vector<win::Rect> monitors;

    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};
// As the system reports it now.
ScreenLayout SystemScreenLayout();
// Where the saver takes the layout from: SystemScreenLayout, unless a test
// presents another arrangement of monitors.
extern ScreenLayout (*QueryScreenLayout)();

// The picture files of the file system and the built-in picture of the
// program's resources; a test may present others (SaverPictureSources).
PictureSources SystemPictureSources();
extern PictureSources (*SaverPictureSources)();

// Chooses the next picture and has it prepared on a worker: loaded,
// scaled and staged on every monitor, with the tiles rebuilt. Timer1 stands
// still meanwhile. The hand-over then sets Timer2's interval, PictureReady
// and rsRevealing, and starts Timer1 anew. A picture that cannot be loaded
// or decoded is reported (once per file) and the built-in picture takes its
// turn. Does nothing while a preparation runs. When not even the screen can
// be covered (no memory for BackBuffer) or no worker can be started, that is
// reported once per run, and the next tick of Timer1 tries again.
void PrepareNextPicture();
// A picture is being prepared.
bool PicturePreparing();
// Stops the preparation that runs, if any: the saver ends.
void StopPicturePreparation();

// Shows the errors kept for the user (a failed settings read, a picture
// that failed), one box after another, once the saver's state is whole
// again. A call while a box is open, or the password is checked, returns at
// once: the open one's caller, or the next tick, shows the rest.
void ShowPendingReports();
// The user's input closed an error box: the reports still waiting are not
// shown before that input has been handled (the saver ends, or the password
// is checked first).
void HoldPendingReports();
void ReleasePendingReports();

// StartCursorPos := where the pointer is now, with its monitor's DPI.
void TakeStartCursorPos();

// The reaction to user activity, and the end of the saver.
void RequestClose();
bool PasswordEnabled();
void EndSaver();
