#include "app/dispatch.h"

#include "app/instance_check.h"
#include "app/password_change.h"
#include "app/preview.h"
#include "base/error.h"
#include "base/text.h"
#include "dialogs/info_dialog.h"
#include "saver/saver_window.h"
#include "dialogs/settings_dialog.h"
#include "win/application.h"
#include "win/params.h"
#include "win/system_library.h"

#include <cstdint>

namespace app {

namespace {

// The error's address as an offset into the program's image when it lies
// there, as the box names the module.
std::uintptr_t AddressInModule(const void* address)
{
    auto value = reinterpret_cast<std::uintptr_t>(address);
    auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    return value >= base ? value - base : value;
}

// Upper-case hexadecimal with as many digits as a pointer has.
std::wstring HexAddress(std::uintptr_t value)
{
    std::wstring text(sizeof(void*) * 2, L'0');
    for (size_t i = text.size(); i-- > 0; value >>= 4)
        text[i] = L"0123456789ABCDEF"[value & 0xF];
    return text;
}

}  // namespace

void RunSaver()
{
    win::Application& app = win::Application::Get();
    app.SetTitle(applicationTitle);
    saver::SaverWindow* saver = nullptr;
    app.CreateForm(saver);
    app.Run();
}

namespace {

// The settings dialog disables the host's window while it is open and
// enables it again when it closes. Every other way out of the settings mode
// (the dialog's window could not be created, an error escaped, the loop was
// ended from outside) must give the host back too, before any last-resort
// box.
class HostWindowGivenBack {
public:
    explicit HostWindowGivenBack(const dialogs::SettingsDialog* const& dialog) : dialog_(dialog) {}
    HostWindowGivenBack(const HostWindowGivenBack&) = delete;
    HostWindowGivenBack& operator=(const HostWindowGivenBack&) = delete;
    ~HostWindowGivenBack()
    {
        HWND disabled = dialog_ ? dialog_->DisabledWindow() : nullptr;
        if (disabled && IsWindow(disabled) && !IsWindowEnabled(disabled)) EnableWindow(disabled, TRUE);
    }

private:
    const dialogs::SettingsDialog* const& dialog_;  // set as soon as the dialog exists
};

// The window given as a number on the command line.
HWND WindowOfSwitch(const ParsedSwitch& startSwitch)
{
    return win::WindowFromNumber(base::StrToInt(startSwitch.value));
}

}  // namespace

void RunSettings(HWND host)
{
    win::Application& app = win::Application::Get();
    app.SetTitle(applicationTitle);
    dialogs::SettingsDialog* dialog = nullptr;
    HostWindowGivenBack givenBack(dialog);
    app.CreateForm(dialog, host);
    dialogs::InfoDialog* info = nullptr;
    app.CreateForm(info);
    dialog->SetInfoDialog(*info);
    app.Run();
}

void RunMode(const ParsedSwitch& startSwitch)
{
    switch (startSwitch.text.empty() ? L'\0' : startSwitch.text[0]) {
        case L'A':
            ChangePassword();
            break;
        case L'C':
            CheckPreviousInstance();
            // Started without a window (a double-click on the file, a menu):
            // the window in front stands in for the host.
            RunSettings(startSwitch.value.empty() ? GetForegroundWindow() : WindowOfSwitch(startSwitch));
            break;
        case L'L':
        case L'P':
            CheckPreviousInstance();
            RunPreview(WindowOfSwitch(startSwitch));
            break;
        case L'S':
            CheckPreviousInstance();
            RunSaver();
            break;
        default:
            break;
    }
}

void ShowLastResortError(const std::exception& error) noexcept
try {
    auto* own = dynamic_cast<const base::Error*>(&error);
    std::wstring className = own ? own->ClassName() : L"Exception";
    std::wstring message = base::MessageOf(error);
    if (!message.empty() && message.back() != L'.') message += L'.';

    std::wstring text = L"Exception " + className + L" in Modul " + base::ExtractFileName(win::ExecutablePath()) +
                        L" bei " + HexAddress(AddressInModule(own ? own->Address() : nullptr)) + L".\n" + message;
    MessageBoxW(nullptr, text.c_str(), L"Anwendungsfehler", MB_OK | MB_ICONERROR | MB_TASKMODAL);
} catch (...) {
    // No memory left for the text: the box still comes, with the bare facts.
    MessageBoxW(nullptr, base::outOfMemoryText, L"Anwendungsfehler", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace app
