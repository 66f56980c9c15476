#include "win/timer.h"

#include "base/error.h"

#include <algorithm>

namespace win {

namespace {

constexpr wchar_t timerClass[] = L"VelantoTimerWindow";
constexpr UINT_PTR timerId = 1;

}  // namespace

Timer::Timer()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass({timerClass});
    if (!CreateWindowExW(0, timerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, CreateParamOf(*this))) {
        window_.release();  // a window that failed after WM_NCCREATE is gone already
        base::Raise(base::Error(noTimerText, L"EOutOfResources"));
    }
}

void Timer::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void Timer::SetInterval(std::uint32_t milliseconds)
{
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    Update();
}

void Timer::Update()
{
    KillTimer(window_.get(), timerId);
    // Intervals beyond the system's maximum are taken as the maximum (about
    // 24 days): for a saver, the same as never.
    if (enabled_ && interval_ != 0)
        SetTimer(window_.get(), timerId, std::min<std::uint32_t>(interval_, USER_TIMER_MAXIMUM), nullptr);
}

LRESULT Timer::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        if (enabled_ && OnTimer) OnTimer();
        return 0;
    }
    return DefWindowProcW(window_.get(), msg, wParam, lParam);
}

}  // namespace win
