#include "app/instance_check.h"

#include "base/halt.h"
#include "win/application.h"

#include <windows.h>

void CheckPreviousInstance()
{
    if (HWND running = FindWindowW(win::applicationClassName, applicationTitle)) {
        SetForegroundWindow(running);
        base::Halt(0);
    }
}
