#pragma once
// Error boxes met by the suites that run the program's own windows: a
// watcher on a thread of its own answers each box as it comes, and the
// application's title that the boxes bear while a test runs.

#include "win/application.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace box_test {

// Watches the screen from a thread of its own for error boxes titled
// `title`, notes each one's text and what `answer` does to it (by default
// its OK button), and waits until it has gone.
class BoxWatcher {
public:
    using Answer = std::function<void(HWND box)>;
    static void PressOk(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

    explicit BoxWatcher(std::wstring title, Answer answer = PressOk)
        : title_(std::move(title)), answer_(std::move(answer)), thread_([this] { Watch(); })
    {
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::wstring> Texts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    void Watch()
    {
        while (!stop_) {
            HWND box = FindWindowW(L"#32770", title_.c_str());
            if (box && IsWindowVisible(box)) {
                wchar_t text[256] = {};
                GetDlgItemTextW(box, 0xFFFF, text, 256);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    texts_.push_back(text);
                }
                answer_(box);
                for (int i = 0; i < 300 && IsWindow(box); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const std::wstring title_;
    Answer answer_;
    std::mutex mutex_;
    std::vector<std::wstring> texts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The application's title, which the boxes bear, for as long as it lives.
class AppTitle {
public:
    explicit AppTitle(const wchar_t* title) : before_(win::Application::Get().Title())
    {
        win::Application::Get().SetTitle(title);
    }
    AppTitle(const AppTitle&) = delete;
    AppTitle& operator=(const AppTitle&) = delete;
    ~AppTitle() { win::Application::Get().SetTitle(before_); }

private:
    std::wstring before_;
};

}  // namespace box_test
