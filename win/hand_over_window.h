#pragma once
// The window's side of a hand-over (base/hand_over.h): a message-only
// window of the window's thread, which the worker posts its word to, and a
// timer, the slow check for a word that was lost (a full message queue). Whichever message loop of the thread runs, a
// modal one too, hands both on; an error that leaves OnArrived or OnCheck is reported by the program's one window
// procedure.

#include "base/hand_over.h"
#include "win/timer.h"
#include "win/window_class.h"

#include <cstdint>
#include <functional>

namespace win {

class HandOverWindow : private WindowObject {
public:
    // The message the worker posts; wParam is the request's number.
    static constexpr UINT arrivedMessage = WM_APP + 16;
    // How often a result whose word was lost is looked for: rarely, since a
    // lost word is rare and the result only waits that long.
    static constexpr std::uint32_t checkInterval = 1000;

    using Post = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

    // Raises when the window cannot be made.
    HandOverWindow();
    HandOverWindow(const HandOverWindow&) = delete;
    HandOverWindow& operator=(const HandOverWindow&) = delete;

    // The word of a request has come: hand it to the hand-over's Arrived.
    std::function<void(base::HandOverNumber number)> OnArrived;
    // The check's tick: call the hand-over's Check.
    std::function<void()> OnCheck;

    // The seams of a hand-over on this thread: the word posted to this
    // window through `post` (PostMessageW; a test may lose it), the check a
    // timer of this window. The window must outlive the hand-over's
    // requests in flight (a word posted to a window that is gone is lost).
    base::HandOverSeams Seams(Post post = PostMessageW);
    bool Checking() const { return check_.Enabled(); }

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Attach(HWND window) override { window_.reset(window); }

    unique_attached_hwnd window_;
    Timer check_;
};

}  // namespace win
