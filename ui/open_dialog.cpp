/*
 * Prepares and shows the system's file dialog, keeping the chosen path in the object, and shows
 * plain message boxes.
 */
#include "ui/open_dialog.h"

#include "win/application.h"

#include <commdlg.h>

#include <vector>

namespace ui {

std::wstring SystemFilter(const std::wstring& filter)
{
    std::wstring result = filter;
    for (wchar_t& c : result) {
        // "Text|*.txt" becomes "Text", zero, "*.txt", and the two zeros added below end the last
        // pattern and the list.
        if (c == L'|') c = L'\0';
    }
    result.push_back(L'\0');
    result.push_back(L'\0');
    return result;
}

bool OpenDialog::Execute(HWND owner)
{
    std::wstring filter = SystemFilter(filter_);
    // Filled with zeros because the dialog reads this buffer too, as the file name to start with.
    std::vector<wchar_t> name(32768, L'\0');
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // False on cancelling and on a failure alike; fileName_ then keeps its earlier value.
    if (!GetOpenFileNameW(&dialog)) return false;
    fileName_ = name.data();
    return true;
}

void ShowMessage(const std::wstring& text)
{
    std::wstring title = win::Application::Get().Title();
    MessageBoxW(GetActiveWindow(), text.c_str(), title.c_str(), MB_OK);
}

}  // namespace ui
