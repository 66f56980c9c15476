#include "win/application.h"

#include "base/error.h"
#include "base/text.h"
#include "win/handles.h"
#include "win/params.h"
#include "win/window_class.h"

#include <cwchar>

namespace win {

namespace {

constexpr wchar_t dialogClass[] = L"#32770";

// Posted to itself when the hidden window is activated (a second start of
// the program brings it forward): the program's visible window is what the
// user should get.
constexpr UINT WM_FORWARD_ACTIVATION = WM_APP + 1;
// Posted to itself when an error box has been created over the box owner
// (SetBoxOwner); handled by the box's loop, after the box has disabled its
// owner.
constexpr UINT WM_ENABLE_BOX_OWNER = WM_APP + 2;

Application* instance = nullptr;

// Keys, mouse buttons and movement, as a box's loop takes them. Presses
// and movement over the box's frame count as over the box.
bool IsKeyOrMouseInput(UINT msg)
{
    switch (msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

// A hook of this thread, removed when its owner goes (the box's hooks live
// as long as the box is shown).
unique_hhook ThreadHook(int kind, HOOKPROC proc)
{
    return unique_hhook(SetWindowsHookExW(kind, proc, nullptr, GetCurrentThreadId()));
}

// The client-area message for a non-client mouse message (a move or a
// press on a window's frame or on a box's caption); other messages as
// they are. Input handed on to the box owner's handler.
UINT AsClientMessage(UINT msg)
{
    switch (msg) {
        case WM_NCMOUSEMOVE:
            return WM_MOUSEMOVE;
        case WM_NCLBUTTONDOWN:
            return WM_LBUTTONDOWN;
        case WM_NCRBUTTONDOWN:
            return WM_RBUTTONDOWN;
        case WM_NCMBUTTONDOWN:
            return WM_MBUTTONDOWN;
        default:
            return msg;
    }
}

}  // namespace

std::wstring InitialTitle(const std::wstring& exePath)
{
    std::wstring name = base::ExtractFileName(exePath);
    name = name.substr(0, name.find(L'.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<wchar_t>(towlower(name[i]));
    return name;
}

namespace {

// The box's text for `error` (an exception or an exception_ptr), kept in
// `text`; when not even that can be put together, the fixed text for want
// of memory.
template <class AnyError>
const wchar_t* BoxText(const AnyError& error, std::wstring& text) noexcept
{
    try {
        text = base::WithFullStop(base::MessageOf(error));
        return text.c_str();
    } catch (...) {
        return base::outOfMemoryText;
    }
}

}  // namespace

Application& Application::Get()
{
    static Application application;
    return application;
}

Application* Application::Instance() noexcept
{
    return instance;
}

Application::Application()
{
    HINSTANCE instanceHandle = GetModuleHandleW(nullptr);
    RegisterWindowClass({applicationClassName});
    // A top-level window that is never shown: it identifies a running
    // instance by its class and caption, and owns the forms.
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, applicationClassName, InitialTitle(ExecutablePath()).c_str(),
                              WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                              nullptr, nullptr, instanceHandle, CreateParamOf(*this));
    if (!window_) base::Raise(base::Error(L"Fenster konnte nicht erzeugt werden", L"EOSError"));
    instance = this;
    SetErrorHandler([](std::exception_ptr error) noexcept { return instance->HandleException(error); });
}

LRESULT Application::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(window_, WM_FORWARD_ACTIVATION, 0, 0);
            break;
        case WM_FORWARD_ACTIVATION:
            if (mainForm_ && mainForm_->Visible()) {
                HWND popup = GetLastActivePopup(mainForm_->Handle());
                SetForegroundWindow(popup && IsWindowVisible(popup) ? popup : mainForm_->Handle());
            }
            return 0;
        case WM_ENABLE_BOX_OWNER:
            if (errorBox_ && boxOwner_) EnableWindow(boxOwner_, TRUE);
            return 0;
    }
    return DefWindowProcW(window_, msg, wParam, lParam);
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
    quitRequested_ = true;
    PostQuitMessage(0);
    CloseErrorBox();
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

//--- The error box -----------------------------------------------------------

bool Application::HandleException(const std::exception& error) noexcept
{
    std::wstring text;
    return ShowErrorBox(BoxText(error, text));
}

bool Application::HandleException(std::exception_ptr error) noexcept
{
    std::wstring text;
    return ShowErrorBox(BoxText(error, text));
}

bool Application::ShowErrorBox(const wchar_t* text) noexcept
{
    if (showingError_) return false;
    // Released on every way out, so that no failure leaves later errors
    // unseen.
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        ~Showing() { flag = false; }
    } showing(showingError_);

    wchar_t title[256] = {};
    GetWindowTextW(window_, title, 256);
    UINT style = MB_OK | MB_ICONERROR;
    HWND owner = nullptr;
    bool watched = boxOwner_ && IsWindow(boxOwner_);
    if (watched) {
        // The box owner is shown before the box; it owns the box, which so
        // stands above it and in its middle, and it is enabled again once
        // the box has disabled it, so that it keeps taking the mouse.
        if (!IsWindowVisible(boxOwner_)) {
            ShowWindow(boxOwner_, SW_SHOW);
            UpdateWindow(boxOwner_);
        }
        owner = boxOwner_;
        style |= MB_SETFOREGROUND;
    } else {
        owner = GetActiveWindow();
        if (!owner && mainForm_) owner = mainForm_->Handle();
    }
    if (quitRequested_ && !watched) {
        // An error on the way out of the handler that ended the program
        // (the settings dialog closed although saving failed): the box is
        // still shown, in front, as no window of ours may be there, and the
        // quit request waits until it is closed; a pending one would close
        // it at once. Where a box owner takes the input, the user's request
        // to end wins over a late box instead.
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        style |= MB_SETFOREGROUND;
    }

    errorBox_ = nullptr;
    errorBoxClosing_ = false;
    {
        unique_hhook creation = ThreadHook(WH_CBT, BoxCreationHook);
        if (watched) {
            unique_hhook input = ThreadHook(WH_GETMESSAGE, BoxInputHook);
            MessageBoxW(owner, text, title, style);
        } else {
            MessageBoxW(owner, text, title, style);
        }
    }
    errorBox_ = nullptr;
    errorBoxClosing_ = false;
    // A quit request that the box's loop took is the program's.
    if (quitRequested_) PostQuitMessage(0);
    return true;
}

void Application::SetBoxOwner(HWND owner, BoxInputHandler handler)
{
    boxOwner_ = owner;
    boxInput_ = owner ? std::move(handler) : nullptr;
}

bool Application::CloseErrorBox()
{
    if (!errorBox_ || errorBoxClosing_ || !IsWindow(errorBox_)) return false;
    errorBoxClosing_ = true;
    EndDialog(errorBox_, IDOK);
    return true;
}

void Application::NoteBoxCreated(HWND window, const CREATESTRUCTW& create) noexcept
{
    // The box is the first top-level dialog that the thread creates while
    // the box is being shown.
    if (errorBox_ || (create.style & WS_CHILD)) return;
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wcscmp(className, dialogClass) != 0) return;
    errorBox_ = window;
    if (boxOwner_) PostMessageW(window_, WM_ENABLE_BOX_OWNER, 0, 0);
}

void Application::ForwardBoxInput(MSG& msg) noexcept
{
    if (!errorBox_ || !msg.hwnd || !IsKeyOrMouseInput(msg.message)) return;
    if (msg.hwnd != errorBox_ && !IsChild(errorBox_, msg.hwnd)) return;
    UINT forwarded = AsClientMessage(msg.message);
    // A copy: the handler may set another owner while it runs.
    if (BoxInputHandler handler = boxInput_) Guard([&] { handler(forwarded, msg.wParam, msg.lParam); });
    if (forwarded != WM_MOUSEMOVE) msg.message = WM_NULL;  // the handler decides, not the box
}

LRESULT CALLBACK Application::BoxCreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && instance) {
        auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        instance->NoteBoxCreated(reinterpret_cast<HWND>(wParam), *create->lpcs);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK Application::BoxInputHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && instance)
        instance->ForwardBoxInput(*reinterpret_cast<MSG*>(lParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Application::DestroyForms()
{
    while (!forms_.empty()) {
        std::unique_ptr<TopWindow> form = std::move(forms_.back());
        forms_.pop_back();
        if (form.get() == mainForm_) mainForm_ = nullptr;
        form->Destroy();
    }
}

}  // namespace win
