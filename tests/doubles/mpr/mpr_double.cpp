// A stand-in for mpr.dll: instead of the system's password-change dialog it
// writes one line per event into the file named by VELANTO_MPR_LOG, so that a
// test can see what the saver passed and when it released the library:
//
//   loaded
//   PwdChangePasswordA provider="SCRSAVE" owner=123 reserved=0,0
//   released by FreeLibrary        (or: released at process exit)
//
// Built twice: with PwdChangePasswordA, and without it (that build exports
// only PwdGetPasswordStatusA, so it is still a library with an export table).

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void Log(const char* line)
{
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("VELANTO_MPR_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) Log("loaded");
    // lpReserved is null when FreeLibrary unloads the library, not null when
    // the process ends with the library still loaded.
    if (reason == DLL_PROCESS_DETACH) Log(reserved ? "released at process exit" : "released by FreeLibrary");
    return TRUE;
}

#ifdef WITH_PWD_CHANGE_PASSWORD
// As if the user had cancelled the dialog: the caller must not care.
extern "C" __declspec(dllexport) DWORD WINAPI
    PwdChangePasswordA(LPCSTR provider, HWND owner, DWORD reserved1, DWORD reserved2)
{
    char line[512];
    std::snprintf(line, sizeof line, "PwdChangePasswordA provider=\"%s\" owner=%lld reserved=%lu,%lu",
                  provider ? provider : "(null)", static_cast<long long>(reinterpret_cast<std::intptr_t>(owner)),
                  static_cast<unsigned long>(reserved1), static_cast<unsigned long>(reserved2));
    Log(line);
    return ERROR_CANCELLED;
}
#else
extern "C" __declspec(dllexport) DWORD WINAPI PwdGetPasswordStatusA(LPCSTR, DWORD, LPDWORD)
{
    return ERROR_NOT_SUPPORTED;
}
#endif
