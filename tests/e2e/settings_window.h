#pragma once
// The settings dialog of a running velanto.scr, seen from outside: its
// controls found by class and caption (the number fields and the arrow
// buttons by their place), read and driven through window messages.

#include "tests/e2e/support.h"

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e::settings {

// A caption as it shows: without the '&' that marks its access key ("&&"
// stands for one '&').
inline std::wstring Shown(std::wstring_view text)
{
    std::wstring shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

struct ChildSearch {
    std::wstring_view className, caption;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp)
{
    auto* search = reinterpret_cast<ChildSearch*>(lp);
    WindowInfo info = DescribeWindow(hwnd);
    if (info.className == search->className && (search->caption.empty() || Shown(info.title) == search->caption))
        search->found.push_back(hwnd);
    return TRUE;
}

// The children of class `className`, with caption `caption` as it shows
// if one is given.
inline std::vector<HWND> Children(HWND parent, std::wstring_view className, std::wstring_view caption = {})
{
    ChildSearch search{className, caption, {}};
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&search));
    // Top to bottom, then left to right.
    std::sort(search.found.begin(), search.found.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return std::pair{ra.top, ra.left} < std::pair{rb.top, rb.left};
    });
    return search.found;
}

// The text as the control itself holds it (an edit field's typed text too).
inline std::wstring TextOf(HWND hwnd)
{
    wchar_t text[1024] = {};
    SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

// The window that has the keyboard focus in the thread of `window`.
inline HWND FocusIn(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

class SettingsDialog {
public:
    // Starts velanto.scr with `arguments` and waits for its dialog.
    explicit SettingsDialog(std::wstring_view arguments = L"/c", const Where& where = Where::current())
        : SettingsDialog(
              arguments, [](SaverProcess&) {}, where)
    {
    }
    // The same, with `beforeShown` run first: for what comes before the
    // dialog shows (an error box of its creation).
    SettingsDialog(std::wstring_view arguments, const std::function<void(SaverProcess&)>& beforeShown,
                   const Where& where = Where::current())
        : process(arguments, where)
    {
        beforeShown(process);
        form = process.WaitForWindow(ByClass(L"TForm2").Visible(), 5s, where);
        WaitUntil([&] { return GetForegroundWindow() == form; }, kPatience);
    }

    HWND List() const { return Children(form, L"ListBox").at(0); }
    std::vector<HWND> NumberFields() const { return Children(form, L"Edit"); }
    std::vector<std::wstring> NumberTexts() const
    {
        std::vector<std::wstring> texts;
        for (HWND edit : NumberFields())
            texts.push_back(TextOf(edit));
        return texts;
    }
    HWND Button(std::wstring_view caption) const { return Children(form, L"Button", caption).at(0); }
    // The two arrow buttons, which draw no caption: up above down, found by
    // their place, right of the list and above "Hinzufügen".
    HWND UpButton() const { return Arrows().at(0); }
    HWND DownButton() const { return Arrows().at(1); }
    std::vector<HWND> Arrows() const
    {
        const RECT list = DescribeWindow(List()).rect;
        const RECT add = DescribeWindow(Button(L"Hinzufügen")).rect;
        std::vector<HWND> arrows;
        for (HWND b : Children(form, L"Button")) {
            const RECT r = DescribeWindow(b).rect;
            const LONG type = GetWindowLongW(b, GWL_STYLE) & BS_TYPEMASK;
            const bool option = type == BS_GROUPBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            if (r.left >= list.right && r.bottom <= add.top && !option) arrows.push_back(b);
        }
        return arrows;
    }
    bool Checked(std::wstring_view option) const
    {
        return SendMessageW(Button(option), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    HWND Preview() const { return Children(form, L"TImage").at(0); }

    std::vector<std::wstring> Items() const
    {
        std::vector<std::wstring> items;
        LRESULT count = SendMessageW(List(), LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[1024] = {};
            SendMessageW(List(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    int Selected() const { return static_cast<int>(SendMessageW(List(), LB_GETCURSEL, 0, 0)); }

    // Clicks a button as the mouse does, without waiting for its handler
    // (which may open a dialog of its own): the caller waits for what the
    // click does.
    void Press(HWND button, const Where& where = Where::current()) { Post(button, BM_CLICK, 0, 0, where); }
    // The selected entry, asked without waiting on a deaf dialog longer
    // than `patience`; nullopt when it gave no answer.
    std::optional<int> SelectedWithin(Ms patience) const
    {
        DWORD_PTR selected = 0;
        if (!SendMessageTimeoutW(List(), LB_GETCURSEL, 0, 0, SMTO_NORMAL, static_cast<UINT>(patience.count()),
                                 &selected))
            return std::nullopt;
        return static_cast<int>(static_cast<LRESULT>(selected));
    }
    // Selects entry `index` with a click of the mouse and waits until the
    // list shows it selected (at once when it already was).
    void Select(int index, const Where& where = Where::current())
    {
        RECT item{};
        SendMessageW(List(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        MapWindowPoints(List(), nullptr, reinterpret_cast<POINT*>(&item), 2);
        // Every other click 40 pixels apart, so that two quick clicks on
        // the same entry are not taken for a double-click.
        clickShift_ = 40 - clickShift_;
        Click(item.left + 10 + clickShift_, (item.top + item.bottom) / 2, Button::Left, where);
        WaitFor(
            "entry " + std::to_string(index) + " selected", [&] { return SelectedWithin(1s) == index; }, kPatience,
            [&] { return "entry " + std::to_string(Selected()) + " is selected"; }, where);
    }

    // "Hinzufügen", then the system's file dialog with `path` typed in and Open.
    void Add(const std::wstring& path, const Where& where = Where::current())
    {
        Press(Button(L"Hinzufügen"), where);
        HWND dialog = process.WaitForWindow(ByTitle(L"Bilddateien hinzufügen").Visible(), 5s, where);
        HWND name = GetDlgItem(dialog, 0x47C);  // the file name box
        if (!name) name = GetDlgItem(dialog, 0x480);
        if (!name) throw Failure("the file dialog has no file name box", where);
        const size_t before = Items().size();
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        Post(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0, where);
        WaitFor(
            "the file dialog closes", [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kPatience, {},
            where);
        WaitFor(
            "the picture added to the list", [&] { return Items().size() == before + 1; }, kPatience,
            [&] { return std::to_string(Items().size()) + " entries, " + std::to_string(before) + " before"; }, where);
    }

    // "Einstellungen übernehmen"; the program ends.
    std::optional<DWORD> Apply()
    {
        Press(Button(L"Einstellungen übernehmen"));
        return process.WaitExit(kPatience);
    }

    SaverProcess process;
    HWND form = nullptr;

private:
    int clickShift_ = 0;
};

}  // namespace e2e::settings
