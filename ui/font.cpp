/*
 * Picks one typeface for the dialogs, creates fonts of it and measures text with them. The face is
 * chosen on first use by asking GDI which TrueType candidates are installed, and then stays the
 * same for the process. FontCache creates a font when a style is first asked for, scaled to its
 * current DPI, and owns the handle it gives out. A change of DPI sets the old fonts aside instead
 * of deleting them, because controls may still be using them.
 */
#include "ui/font.h"

#include "base/error.h"
#include "ui/dpi.h"

namespace ui {

namespace {

int CALLBACK OnFontFound(const LOGFONTW* font, const TEXTMETRICW*, DWORD fontType, LPARAM param) noexcept
{
    auto* wanted = reinterpret_cast<std::pair<const std::wstring*, bool>*>(param);
    if ((fontType & TRUETYPE_FONTTYPE) && _wcsicmp(font->lfFaceName, wanted->first->c_str()) == 0) {
        wanted->second = true;
        // Returning 0 ends the enumeration at the first match; 1 asks for the next font.
        return 0;
    }
    return 1;
}

std::wstring ChooseFace()
{
    for (const wchar_t* face : {L"Microsoft Sans Serif", L"Tahoma", L"MS Sans Serif"}) {
        if (TrueTypeFaceInstalled(face)) return face;
    }
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return metrics.lfMessageFont.lfFaceName;
    return L"MS Shell Dlg";
}

}  // namespace

bool TrueTypeFaceInstalled(const std::wstring& face)
{
    win::WindowDc screen(nullptr);
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    // Cuts the name to the 31 characters that LOGFONT holds. The callback compares with the full
    // name, so a longer one is never reported as installed.
    wcsncpy_s(query.lfFaceName, face.c_str(), _TRUNCATE);
    std::pair<const std::wstring*, bool> wanted{&face, false};
    EnumFontFamiliesExW(screen.get(), &query, OnFontFound, reinterpret_cast<LPARAM>(&wanted), 0);
    return wanted.second;
}

const std::wstring& DialogFontFace()
{
    static const std::wstring face = ChooseFace();
    return face;
}

win::unique_gdiobj CreateDialogFont(const FontSpec& style, int dpi)
{
    return CreateDialogFontOfHeight(style, base::ScaleForDpi(style.height, dpi));
}

win::unique_gdiobj CreateDialogFontOfHeight(const FontSpec& style, int pixels)
{
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the taller cell and give smaller letters. A style height of 11 at 192 dpi is
    // passed as -22.
    win::unique_gdiobj font(CreateFontW(-pixels, 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, FALSE, style.underline,
                                        FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, DialogFontFace().c_str()));
    if (!font) base::Raise(base::Error(L"Schrift konnte nicht angelegt werden", L"EOutOfResources"));
    return font;
}

HFONT FontCache::Get(const FontSpec& style)
{
    auto found = fonts_.find(style);
    if (found == fonts_.end()) found = fonts_.emplace(style, CreateDialogFont(style, dpi_)).first;
    return static_cast<HFONT>(found->second.get());
}

void FontCache::SetDpi(int dpi)
{
    if (dpi == dpi_) return;
    dpi_ = dpi;
    // Replacing retired_ deletes the fonts set aside by the previous change, so a handle from Get
    // survives one change of DPI but not two. The controls need their new fonts before the next
    // call.
    retired_ = std::move(fonts_);
    fonts_.clear();
}

SIZE TextExtent(HFONT font, const std::wstring& text)
{
    win::WindowDc screen(nullptr);
    win::SelectGuard select(screen.get(), font);
    SIZE size = {};
    GetTextExtentPoint32W(screen.get(), text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen.get(), &metrics);
    // The height is the font's line height, whatever the text, so lines of different texts measure
    // alike.
    size.cy = metrics.tmHeight;
    return size;
}

}  // namespace ui
