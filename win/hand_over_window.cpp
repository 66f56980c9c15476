/*
 * Turns a word posted from a worker into a call of OnArrived on the window's own thread, and the
 * timer's tick into a call of OnCheck. Seams supplies the two functions through which a hand-over
 * reaches them.
 */
#include "win/hand_over_window.h"

#include "base/error.h"
#include "win/timer.h"

namespace win {

namespace {

constexpr wchar_t handOverClass[] = L"VelantoHandOverWindow";

}  // namespace

HandOverWindow::HandOverWindow()
{
    check_.SetInterval(checkInterval);
    check_.OnTimer = [this] {
        if (OnCheck) OnCheck();
    };
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass({handOverClass});
    if (!CreateWindowExW(0, handOverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, CreateParamOf(*this))) {
        window_.release();  // a window that failed after WM_NCCREATE is gone already
        base::Raise(base::Error(noTimerText, L"EOutOfResources"));
    }
}

// The posting function holds a copy of the window handle and of `post`, so a worker calling it
// never touches this object. Its result is dropped, as the timer covers a lost word.
base::HandOverSeams HandOverWindow::Seams(Post post)
{
    return {[window = window_.get(), post = std::move(post)](base::HandOverNumber number) {
                post(window, arrivedMessage, static_cast<WPARAM>(number), 0);
            },
            [this](bool run) { check_.SetEnabled(run); }};
}

LRESULT HandOverWindow::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == arrivedMessage) {
        if (OnArrived) OnArrived(static_cast<base::HandOverNumber>(wParam));
        return 0;
    }
    return DefWindowProcW(window_.get(), msg, wParam, lParam);
}

}  // namespace win
