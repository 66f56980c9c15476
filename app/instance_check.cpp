/*
 * Searches for another application window by class and title; it must run before this process sets
 * that title, or it could find itself.
 */
#include "app/instance_check.h"

#include "base/halt.h"
#include "win/application.h"

#include <windows.h>

namespace app {

void CheckPreviousInstance()
{
    if (HWND running = FindWindowW(win::applicationClassName, applicationTitle)) {
        SetForegroundWindow(running);
        base::Halt(0);
    }
}

}  // namespace app
