#pragma once
// The system's dialog for opening one file, and ShowMessage.

#include <windows.h>

#include <string>

namespace ui {

class OpenDialog {
public:
    void SetTitle(std::wstring title) { title_ = std::move(title); }
    // Pairs of description and patterns, separated by "|":
    // "Bilddateien (JPG, BMP)|*.JPG;*.BMP".
    void SetFilter(std::wstring filter) { filter_ = std::move(filter); }

    // Shows the dialog owned by `owner`; true when the user chose a file,
    // whose full path FileName() then holds. The read-only box is hidden,
    // the dialog can be resized, one file is chosen at a time and a typed
    // name of a file that does not exist is taken as it is.
    bool Execute(HWND owner);
    const std::wstring& FileName() const { return fileName_; }

private:
    std::wstring title_;
    std::wstring filter_;
    std::wstring fileName_;
};

// The filter as the system wants it: "|" becomes a zero character and the
// whole ends with two of them.
std::wstring SystemFilter(const std::wstring& filter);

// A message box with `text`, an OK button and the application's title as
// caption, owned by the active window; returns when it is closed.
void ShowMessage(const std::wstring& text);

}  // namespace ui
