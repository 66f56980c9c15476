#pragma once
// The saver window: black, borderless, topmost, covering every monitor (the
// whole virtual screen), without a mouse pointer. It owns the slideshow
// (slideshow.h, window-free), the back buffer the pictures are revealed in
// and the timers, and does the Win32 work the slideshow asks for: painting,
// copying revealed tiles to the screen, the timers, the boxes, the worker's
// message, and what the user's input asks for (show::SaverInteraction,
// window-free): the saver's end, after the password check where one is on.
//
// The window's thread never waits on a file or a decoder: each picture is
// prepared on a worker, ahead of its turn, and handed over with a posted
// message. While the screen waits for a picture, the reveal timer stands
// still and the turn limit's timer runs; the reveal runs again, its period
// starting anew, once the picture is there. While the display is off or the
// session locked or away (the system's notifications), every timer stands
// still. The saver never asks the system to keep the display or the machine
// awake; input ends it at once in every state.

#include "show/saver_interaction.h"
#include "show/slideshow.h"
#include "ui/form.h"
#include "win/bitmap.h"
#include "win/hand_over_window.h"
#include "win/timer.h"

#include <functional>
#include <memory>

namespace saver {

// As the system reports it now.
show::ScreenLayout SystemScreenLayout();
// The picture files of the file system and the built-in picture of the
// program's resources.
show::PictureSources SystemPictureSources();

// What a saver window takes from the system; a test may give its own.
struct SaverSystem {
    std::function<show::ScreenLayout()> layout = SystemScreenLayout;
    show::PictureSources pictures = SystemPictureSources();
    // How the worker's word is posted (PostMessageW).
    win::HandOverWindow::Post post = PostMessageW;
};

class SaverWindow : public ui::Form {
public:
    explicit SaverWindow(SaverSystem system = {});

    win::Timer revealTimer;
    win::Timer pauseTimer;
    // Gives the built-in picture the turn of a picture that storage keeps
    // waiting (show::pictureTurnLimit); runs only while the screen waits.
    win::Timer turnLimitTimer;
    // Brings the worker's word that a picture is prepared, and takes a
    // prepared picture whose word was lost (a full queue): a slow check,
    // running only while a picture is prepared.
    win::HandOverWindow handOver;

    void OnRevealTick();
    void OnPauseElapsed();
    void OnHandOverCheck();
    void OnTurnLimit();
    // WM_POWERBROADCAST's display state and WM_WTSSESSION_CHANGE's events:
    // whether anybody can see the screen.
    void OnDisplayPower(bool on);
    void OnSessionChange(WPARAM event);
    // The display configuration changed (WM_DISPLAYCHANGE): the window
    // covers the new virtual screen at once, black.
    void OnDisplayChange();
    // Has the next picture prepared now, as a change of picture does.
    void PrepareNextPicture();

    show::Slideshow& State() { return *slideshow_; }
    win::Bitmap& BackBuffer() { return backBuffer_; }

protected:
    void CreateParams(ui::FormParams& params) override;
    void OnCreate() override;
    void OnDestroy() override;
    void WndProc(ui::Message& message) override;
    // The class name stays that of the first release: the screen-saver host,
    // our tests and other tools find the saver window by it.
    const wchar_t* ClassName() const override { return L"TForm1"; }

private:
    show::SlideshowSeams Seams();
    void Apply(const show::SlideshowActions& actions);
    // The reveal timer runs unless the screen waits for a picture, nobody
    // sees it or the password is being checked; the turn limit's timer runs
    // while the screen waits for a picture from storage.
    void ResumeReveal();
    // The system's word on the display's state and the session's, asked for
    // as the window is made, given up as it goes.
    void WatchWhetherSeen();
    void StopWatching();
    void CoverWith(const base::Rect& virtualScreen);
    void ClearScreen();
    void ShowRevealed(const std::vector<base::Rect>& revealed);
    void PaintFromBackBuffer();
    // Shows the reports waiting, one box after another, where the
    // interaction lets it.
    void ShowPendingReports();
    void ShowReports();

    // The user's input: a key, a mouse button or a mouse movement of more
    // than 10 pixels (of a 96-dpi screen) from the pointer's start.
    void UserActive(const ui::Message& message);
    // Steps the interaction and does what it asks; `input` is the message
    // that is handled again where an error box took it.
    void Interact(show::InteractionEvent event, const ui::Message* input = nullptr);
    void CheckPassword();
    void EndSaver();

    SaverSystem system_;
    std::unique_ptr<show::Slideshow> slideshow_;  // from the window's creation to its end
    win::Bitmap backBuffer_;                      // what the window should show

    show::SaverInteraction interaction_;

    HPOWERNOTIFY displayNotification_ = nullptr;
    bool sessionNotification_ = false;
    bool sessionLocked_ = false;
    bool sessionConnected_ = true;
};

}  // namespace saver
