#include "win/application.h"

#include "win/error.h"
#include "win/text.h"
#include "win/window_class.h"

namespace win {

namespace {

constexpr wchar_t applicationClass[] = L"TApplication";

// Posted to itself when the hidden window is activated (a second start of
// the program brings it forward): the program's visible window is what the
// user should get.
constexpr UINT WM_FORWARD_ACTIVATION = WM_APP + 1;

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(window, WM_FORWARD_ACTIVATION, 0, 0);
        break;
    case WM_FORWARD_ACTIVATION:
        if (Form* main = Application::Get().MainForm(); main && main->Visible()) {
            HWND popup = GetLastActivePopup(main->Handle());
            SetForegroundWindow(popup && IsWindowVisible(popup) ? popup : main->Handle());
        }
        return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring InitialTitle(const std::wstring& exePath)
{
    std::wstring name = ExtractFileName(exePath);
    name = name.substr(0, name.find(L'.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<wchar_t>(towlower(name[i]));
    return name;
}

std::wstring MessageOf(const std::exception& error)
{
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->Message();
    if (dynamic_cast<const std::bad_alloc*>(&error)) return L"Zu wenig Arbeitsspeicher";
    std::wstring text;
    for (const char* c = error.what(); *c; ++c)
        text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return text;
}

Application& Application::Get()
{
    static Application application;
    return application;
}

Application::Application()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClass({applicationClass, ApplicationWindowProc});
    // A top-level window that is never shown: it identifies a running
    // instance by its class and caption, and owns the forms.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, applicationClass, InitialTitle(ExecutablePath()).c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0,
                              0, nullptr, nullptr, instance, nullptr);
}

void Application::SetTitle(const std::wstring& title)
{
    SetWindowTextW(window_, title.c_str());
}

std::wstring Application::Title() const
{
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window_, title.data(), static_cast<int>(title.size()))));
    return title;
}

void Application::Run()
{
    if (mainForm_) {
        mainForm_->Show();
        SetForegroundWindow(mainForm_->Handle());
    }
    while (!terminated_)
        HandleMessage();
}

void Application::Terminate()
{
    PostQuitMessage(0);
}

bool Application::HandleMessage()
{
    MSG msg;
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
        terminated_ = true;
        return false;
    }
    Dispatch(msg);
    return true;
}

void Application::ProcessMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            continue;
        }
        Dispatch(msg);
    }
}

bool Application::Dispatch(MSG& msg)
{
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    for (const auto& form : forms_) {
        if (root && form->Handle() == root && form->PreTranslateMessage(msg)) return true;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void Application::HandleException(const std::exception& error)
{
    if (showingError_) return;
    showingError_ = true;
    HWND owner = GetActiveWindow();
    if (!owner && mainForm_) owner = mainForm_->Handle();
    std::wstring title = Title();
    MessageBoxW(owner, WithFullStop(MessageOf(error)).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
    showingError_ = false;
}

void Application::DestroyForms()
{
    while (!forms_.empty()) {
        std::unique_ptr<Form> form = std::move(forms_.back());
        forms_.pop_back();
        if (form.get() == mainForm_) mainForm_ = nullptr;
        form->Destroy();
    }
}

}  // namespace win
