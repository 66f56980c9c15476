#pragma once
// The application object: the hidden top-level window that identifies a
// running instance, the forms the program created, the message loop and the
// default handling of errors that leave an event handler.

#include "win/form.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace win {

class Application {
public:
    // The one application object of the process; its hidden window is
    // created on first use.
    static Application& Get();

    // Nothing registers a start-up hook; kept for the order of start-up.
    void Initialize() {}

    // The title is the caption of the hidden window (class "TApplication").
    // Until it is set, the caption is the executable's file name, cut at its
    // first full stop, every letter after the first in lower case.
    void SetTitle(const std::wstring& title);
    std::wstring Title() const;
    HWND Handle() const { return window_; }

    // Creates a form of class F. `reference` holds it before the form's own
    // creation code runs; the first form created becomes the main form.
    template <class F>
    void CreateForm(F*& reference)
    {
        auto form = std::make_unique<F>();
        reference = form.get();
        Form* raw = form.get();
        forms_.push_back(std::move(form));
        if (!mainForm_) mainForm_ = raw;
        raw->Create();
    }

    Form* MainForm() const { return mainForm_; }

    // Shows the main form and handles messages until Terminate.
    void Run();
    // Posts the quit request and returns at once; the loop stops once the
    // current message is handled.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles every waiting message and returns when the queue is empty.
    void ProcessMessages();
    // Waits for one message and handles it; false once the quit request came.
    bool HandleMessage();

    // The error box: error icon, OK, the title as caption, the message with
    // its full stop. While one box is open, further errors are not shown, so
    // a failure that repeats at every timer tick never piles boxes up.
    void HandleException(const std::exception& error);
    // Runs `action`, handing any error to HandleException: the boundary
    // between Win32 callbacks and the program's code.
    template <class Action>
    void Guard(Action&& action)
    {
        try {
            action();
        } catch (const std::exception& error) {
            HandleException(error);
        }
    }

    // Destroys the forms in the reverse order of their creation; their
    // destroy handlers run.
    void DestroyForms();

private:
    Application();
    bool Dispatch(MSG& msg);

    HWND window_ = nullptr;
    std::vector<std::unique_ptr<Form>> forms_;
    Form* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showingError_ = false;
};

// The caption the hidden window bears before a title is set.
std::wstring InitialTitle(const std::wstring& exePath);

// The message of any exception, for the boxes.
std::wstring MessageOf(const std::exception& error);

}  // namespace win
