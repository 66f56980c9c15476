#pragma once
// The dialogs' font. The forms are designed with "MS Sans Serif" at a
// character height of 11 pixels (8 points at 96 dpi). That face is a bitmap
// font on Windows, which comes in a few fixed sizes and looks ragged when
// scaled, so its TrueType twin of the same metrics is taken instead:
// "Microsoft Sans Serif" (every Windows since 2000; the system makes its
// bold). Where it is missing (Wine), "Tahoma", the face Windows puts in its
// place, which has a bold face of its own; else a TrueType "MS Sans Serif";
// else the system's message font. Heights scale with the DPI like the layout.

#include "win/handles.h"

#include <map>
#include <string>

namespace ui {

struct FontSpec {
    int height = 11;  // character height in pixels at 96 dpi
    bool bold = false;
    bool underline = false;

    auto operator<=>(const FontSpec&) const = default;
};

// The face the dialogs use, chosen once as described above.
const std::wstring& DialogFontFace();

// True when a TrueType font of that face is installed.
bool TrueTypeFaceInstalled(const std::wstring& face);

win::unique_gdiobj CreateDialogFont(const FontSpec& style, int dpi);
// The same face and style at a character height of `pixels`.
win::unique_gdiobj CreateDialogFontOfHeight(const FontSpec& style, int pixels);

// The fonts of one window at its current DPI, made on first use.
class FontCache {
public:
    HFONT Get(const FontSpec& style);
    // Forgets the fonts when the DPI changes; the caller hands the new ones
    // to its controls before the old ones are deleted.
    void SetDpi(int dpi);
    int Dpi() const { return dpi_; }

private:
    int dpi_ = 96;
    std::map<FontSpec, win::unique_gdiobj> fonts_;
    std::map<FontSpec, win::unique_gdiobj> retired_;  // kept until the next change
};

// Width and height of a single line of text in that font.
SIZE TextExtent(HFONT font, const std::wstring& text);

}  // namespace ui
