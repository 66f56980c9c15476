#pragma once
// The application object: the hidden top-level window that identifies a
// running instance, the top-level windows (forms) the program created, the
// message loop and the default handling of errors that leave an event
// handler.

#include "win/window_class.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace win {

// The class of the application's hidden window. A start of the program finds
// a running one by it (app/instance_check), and so do the tests: the name
// stays as it has always been.
inline constexpr wchar_t applicationClassName[] = L"TApplication";

// A top-level window that the application object creates, owns, shows and
// destroys: the forms of the user interface.
class TopWindow : public WindowObject {
public:
    virtual ~TopWindow() = default;

    virtual HWND Handle() const = 0;
    // Creates the window (hidden) and runs its creation code.
    virtual void Create() = 0;
    // Runs its destroy code and destroys the window.
    virtual void Destroy() = 0;
    virtual void Show() = 0;
    virtual bool Visible() const = 0;

    // A look at each message before it is dispatched to this window or one
    // of its children; true when the window handled it (dialog keys, for
    // instance).
    virtual bool PreTranslateMessage(MSG&) { return false; }
};

class Application : public WindowObject {
public:
    // The one application object of the process; its hidden window is
    // created on first use, which raises when the window cannot be made.
    static Application& Get();
    // The application object if it exists, else nullptr; never creates it.
    static Application* Instance() noexcept;

    // The title is the caption of the hidden window (class applicationClassName).
    // Until it is set, the caption is the executable's file name, cut at its
    // first full stop, every letter after the first in lower case.
    void SetTitle(const std::wstring& title);
    std::wstring Title() const;
    HWND Handle() const { return window_; }

    // Creates a form of class F (a TopWindow) from `args`. `reference` holds
    // it before the form's own creation code runs; the first form created
    // becomes the main form.
    template <class F, class... Args>
    void CreateForm(F*& reference, Args&&... args)
    {
        auto form = std::make_unique<F>(std::forward<Args>(args)...);
        reference = form.get();
        TopWindow* raw = form.get();
        forms_.push_back(std::move(form));
        if (!mainForm_) mainForm_ = raw;
        raw->Create();
    }

    TopWindow* MainForm() const { return mainForm_; }

    // Shows the main form and handles messages until Terminate.
    void Run();
    // Posts the quit request and returns at once; the loop stops once the
    // current message is handled. An error box that is open closes.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles every waiting message and returns when the queue is empty.
    void ProcessMessages();
    // Waits for one message and handles it; false once the quit request came.
    bool HandleMessage();

    // The error box: error icon, OK, the title as caption, the message with
    // its full stop. While one box is open, further errors are not shown, so
    // a failure that repeats at every timer tick never piles boxes up; once
    // it has closed, the next error is shown again. True when the box was
    // shown, false when the error was dropped. Never raises.
    bool HandleException(const std::exception& error) noexcept;
    bool HandleException(std::exception_ptr error) noexcept;
    // Runs `action`, handing any error to HandleException: the boundary
    // between the system's calls and the program's code.
    template <class Action>
    void Guard(Action&& action) noexcept
    {
        try {
            action();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

    // The input an error box takes, handed on: a key, a mouse button or a
    // movement, a press or move on the box's frame as one on a client area.
    using BoxInputHandler = std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)>;
    // The owner of the error boxes: a window that no box may shut out.
    // While one is set, it owns every error box, which so stands above it
    // and in its middle; it is shown first where it is hidden and stays
    // enabled while the box is open, so that it keeps taking the mouse. The
    // keys and mouse input that the box takes go to `handler`, the box
    // acting on none of its own key presses or clicks; the handler runs in
    // the box's loop as the box takes each message, decides what the input
    // does and may close the box with CloseErrorBox. A window that goes
    // sets nullptr.
    void SetBoxOwner(HWND owner, BoxInputHandler handler);
    HWND BoxOwner() const { return boxOwner_; }
    bool ErrorBoxOpen() const { return errorBox_ != nullptr; }
    // Closes the open error box, as its OK button would; false when no box
    // is open or it is closing already.
    bool CloseErrorBox();

    // Destroys the forms in the reverse order of their creation; their
    // destroy handlers run.
    void DestroyForms();

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void Attach(HWND window) override { window_ = window; }

private:
    Application();
    bool Dispatch(MSG& msg);
    bool ShowErrorBox(const wchar_t* text) noexcept;
    static LRESULT CALLBACK BoxCreationHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BoxInputHook(int code, WPARAM wParam, LPARAM lParam);
    void NoteBoxCreated(HWND window, const CREATESTRUCTW& create) noexcept;
    void ForwardBoxInput(MSG& msg) noexcept;

    HWND window_ = nullptr;
    std::vector<std::unique_ptr<TopWindow>> forms_;
    TopWindow* mainForm_ = nullptr;
    bool terminated_ = false;
    bool quitRequested_ = false;
    bool showingError_ = false;
    HWND boxOwner_ = nullptr;
    BoxInputHandler boxInput_;
    HWND errorBox_ = nullptr;
    bool errorBoxClosing_ = false;
};

// The caption the hidden window bears before a title is set.
std::wstring InitialTitle(const std::wstring& exePath);

}  // namespace win
