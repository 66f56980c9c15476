#pragma once
// A timer that calls OnTimer every Interval milliseconds while enabled.
// Enabling starts the period, so the first tick comes one interval later;
// disabling and enabling again, or a new interval, restarts the period; a
// timer whose interval is 0 never fires. Ticks are window messages, handled
// by whichever message loop of the thread runs.

#include "win/window_class.h"

#include <cstdint>
#include <functional>

namespace win {

// What a timer, or a window of ours that holds one, raises when the system
// has none left to give.
inline constexpr wchar_t noTimerText[] = L"Zu wenig Timer verf\u00fcgbar";

// The ticks go to a message-only window of the program's one window
// procedure, so an error that leaves OnTimer is reported there.
class Timer : private WindowObject {
public:
    Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::function<void()> OnTimer;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t milliseconds);

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Attach(HWND window) override { window_.reset(window); }
    void Update();

    // From WM_NCCREATE on; destroying the window also ends its timer.
    unique_attached_hwnd window_;
    bool enabled_ = false;
    std::uint32_t interval_ = 1000;
};

}  // namespace win
