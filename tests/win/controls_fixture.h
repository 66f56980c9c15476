#pragma once
// A small dialog form for the control tests: shown on the test display,
// driven by messages that go through the application's message handling
// (so the dialog keys apply), and looked at on the screen.

#include "win/application.h"
#include "ui/dialog_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace controls_test {

class TestForm : public ui::DialogForm {
public:
    TestForm(int width = 240, int height = 160) : DialogForm(width, height) { Current() = this; }

    // The derived test's controls, in window order, then the tab order.
    using DialogForm::Add;
    using DialogForm::SetDefaultButton;
    using DialogForm::SetTabOrder;

    void WndProcForTest(ui::Message& message) { WndProc(message); }
    bool PreTranslateForTest(MSG& msg) { return PreTranslateMessage(msg); }

    // The form whose keys Pump() hands to it first, as the application
    // does for the forms it created.
    static TestForm*& Current()
    {
        static TestForm* current = nullptr;
        return current;
    }
    ~TestForm() override
    {
        if (Current() == this) Current() = nullptr;
    }

protected:
    const wchar_t* ClassName() const override { return L"TControlsTestForm"; }
};

// Handles this thread's waiting messages as the program's loop does.
inline void Pump()
{
    for (int i = 0; i < 5; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TestForm* form = TestForm::Current();
            HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            if (form && root == form->Handle() && form->PreTranslateForTest(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Creates and shows `form` in front, with the focus in it.
inline void ShowInFront(TestForm& form)
{
    form.Create();
    form.Show();
    SetForegroundWindow(form.Handle());
    SetActiveWindow(form.Handle());
    Pump();
}

// A key pressed while `window` has the focus, as the message loop gets it.
inline void PressKey(HWND window, WPARAM key)
{
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, 0xC0000001);
    Pump();
}

inline void TypeChar(HWND window, wchar_t c)
{
    SendMessageW(window, WM_CHAR, c, 1);
}

inline std::wstring WindowText(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The window's rectangle in its parent's client coordinates.
inline RECT RectInParent(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

}  // namespace controls_test
