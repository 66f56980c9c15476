#include "saver/password_check.h"

#include "base/error.h"
#include "win/handles.h"
#include "win/registry.h"
#include "win/system_library.h"

namespace saver {

namespace {

constexpr wchar_t desktopKey[] = L"Control Panel\\desktop";
constexpr wchar_t usePasswordValue[] = L"ScreenSaveUsePassword";

using VerifyScreenSavePwdProc = BOOL(WINAPI*)(HWND);

// The pointer shows over the password dialog and is hidden again after it,
// also when the check ends by an error.
class PointerShown {
public:
    PointerShown() { ShowCursor(TRUE); }
    PointerShown(const PointerShown&) = delete;
    PointerShown& operator=(const PointerShown&) = delete;
    ~PointerShown() { ShowCursor(FALSE); }
};

}  // namespace

// The desktop settings are only read, so the key is opened for reading
// only: where they are write-protected, a key opened for writing as well
// would not open, and the saver would end without asking for the password.
bool PasswordEnabled()
{
    win::Registry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(desktopKey)) return false;
    try {
        return registry.ReadBool(usePasswordValue);
    } catch (const base::Error&) {
        return false;
    }
}

bool VerifyPassword()
{
    // Shown before the module is loaded, as it always was.
    PointerShown pointer;
    win::unique_hmodule module = win::LoadSystemLibrary(L"PASSWORD.CPL");
    if (!module) return true;
    auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), "VerifyScreenSavePwd")));
    if (!verify) return true;
    return (verify(GetForegroundWindow()) & 0xFF) != 0;
}

}  // namespace saver
