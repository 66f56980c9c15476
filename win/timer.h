#pragma once
// A timer that calls OnTimer every Interval milliseconds while enabled.
// Enabling starts the period, so the first tick comes one interval later;
// disabling and enabling again, or a new interval, restarts the period; a
// timer whose interval is 0 never fires. Ticks are window messages, handled
// by whichever message loop of the thread runs.

#include "win/handles.h"

#include <cstdint>
#include <functional>

namespace win {

class Timer {
public:
    Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    std::function<void()> OnTimer;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t milliseconds);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
    void Update();

    unique_hwnd window_;
    bool enabled_ = false;
    std::uint32_t interval_ = 1000;
};

}  // namespace win
