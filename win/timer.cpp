#include "win/timer.h"

#include "win/application.h"
#include "win/error.h"
#include "win/window_class.h"

#include <algorithm>

namespace win {

namespace {

constexpr wchar_t timerClass[] = L"VelantoTimerWindow";
constexpr UINT_PTR timerId = 1;

}  // namespace

Timer::Timer()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass({timerClass, WindowProc});
    window_.reset(CreateWindowExW(0, timerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
    if (!window_) Raise(Error(L"Zu wenig Timer verf\u00fcgbar", L"EOutOfResources"));
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Timer::~Timer()
{
    KillTimer(window_.get(), timerId);
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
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

LRESULT CALLBACK Timer::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER) {
        auto* timer = reinterpret_cast<Timer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (timer && timer->enabled_ && timer->OnTimer) {
            Application::Get().Guard([timer] { timer->OnTimer(); });
        }
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace win
