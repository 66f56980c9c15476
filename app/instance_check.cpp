#include "app/instance_check.h"

#include "base/halt.h"

#include <windows.h>

namespace {

constexpr wchar_t applicationClass[] = L"TApplication";
constexpr wchar_t instanceTitle[] = L"VELANTO-Saver";

}  // namespace

void CheckPreviousInstance()
{
    if (HWND running = FindWindowW(applicationClass, instanceTitle)) {
        SetForegroundWindow(running);
        win::Halt(0);
    }
}
