// Changing the screen-saver password is the system's business: the
// network-provider library shows its own dialog for the provider "SCRSAVE".

#include "app/password_change.h"

#include "base/error.h"
#include "base/text.h"
#include "win/handles.h"
#include "win/params.h"
#include "win/system_library.h"

namespace app {

namespace {

using PwdChangePasswordProc = DWORD(WINAPI*)(LPCSTR provider, HWND owner, UINT reserved1, UINT reserved2);

}  // namespace

void ChangePassword()
{
    win::unique_hmodule mpr = win::LoadSystemLibrary(L"mpr.dll");
    if (!mpr) base::Raise(base::Error(L"Error accessing mpr.dll"));

    auto change = reinterpret_cast<PwdChangePasswordProc>(
        reinterpret_cast<void*>(GetProcAddress(mpr.get(), "PwdChangePasswordA")));
    if (!change) base::Raise(base::Error(L"Function PwdChangePasswordA in mpr.dll not found"));

    HWND owner = win::WindowFromNumber(base::StrToInt(win::CommandLineArgument(2)));
    change("SCRSAVE", owner, 0, 0);
}

}  // namespace app
