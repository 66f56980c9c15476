#pragma once
// The saver window: black, borderless, topmost, covering every monitor (the
// whole virtual screen), without a mouse pointer. It stages each picture on
// every monitor, reveals it tile by tile and ends on user activity.

#include "mainform/monitor_stage.h"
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

    win::Timer Timer1;  // the reveal timer
    win::Timer Timer2;  // the pause timer

    void Timer1Timer();
    void Timer2Timer();

    // The display configuration changed (WM_DISPLAYCHANGE): the window
    // covers the new virtual screen at once, black, and the next picture is
    // laid out for the new monitors at the next tick.
    void DisplayChanged();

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

    bool displayChangeWaiting_ = false;  // came while a picture was being prepared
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

// Chooses, loads, scales and stages the next picture on every monitor and
// rebuilds their tiles; hands the timings to the two timers. A picture that
// cannot be loaded or decoded is reported (once per file) and the built-in
// picture takes its turn. Returns early, without a report, when the user's
// input ends the saver while the picture is being decoded.
void PrepareNextPicture();

// Shows the errors kept for the user (a failed settings read, a picture
// that failed), one box after another, once the saver's state is whole
// again. A call while a box is open returns at once: the open one's caller
// shows the rest.
void ShowPendingReports();

// The reaction to user activity, and the end of the saver.
void RequestClose();
bool PasswordEnabled();
void EndSaver();
