// The dialogs' font: a face that is really installed, scaled with the DPI.

#include "ui/dpi.h"
#include "ui/font.h"

#include <gtest/gtest.h>

namespace {

// Returns the face GDI really uses for the font, not the name it was asked for: a missing face is
// silently replaced, and only the name read back from a device context shows it.
std::wstring FaceOf(HFONT font)
{
    win::WindowDc screen(nullptr);
    win::SelectGuard select(screen.get(), font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen.get(), LF_FACESIZE, face);
    return face;
}

int CharacterHeight(HFONT font)
{
    win::WindowDc screen(nullptr);
    win::SelectGuard select(screen.get(), font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen.get(), &metrics);
    // The cell height includes the internal leading above the letters. Without it the character
    // height remains, the measure a font size is given in.
    return metrics.tmHeight - metrics.tmInternalLeading;
}

}  // namespace

TEST(DialogFont, IsAnInstalledFaceThatTheSystemDoesNotReplace)
{
    const std::wstring& face = ui::DialogFontFace();
    EXPECT_FALSE(face.empty());
    RecordProperty("face", std::string(face.begin(), face.end()));
    win::unique_gdiobj font = ui::CreateDialogFont({}, 96);
    EXPECT_EQ(FaceOf(static_cast<HFONT>(font.get())), face) << "chosen: " << testing::PrintToString(face);
}

TEST(DialogFont, CharacterHeightFollowsTheDpi)
{
    struct Case {
        int height, dpi, expected;
    };
    // The expected height is height * dpi / 96, with a half rounded up: 11 at 144 dpi is 16.5 and
    // gives 17, while 13 at 192 dpi gives exactly 26.
    for (Case c : {Case{11, 96, 11}, Case{11, 144, 17}, Case{13, 96, 13}, Case{13, 192, 26}}) {
        win::unique_gdiobj font = ui::CreateDialogFont({c.height, false, false}, c.dpi);
        EXPECT_EQ(CharacterHeight(static_cast<HFONT>(font.get())), c.expected)
            << "height " << c.height << " at " << c.dpi << " dpi";
    }
}

TEST(DialogFont, BoldIsWiderThanRegular)
{
    // Both fonts differ only in the bold flag, so a wider extent can come only from the weight.
    win::unique_gdiobj regular = ui::CreateDialogFont({13, false, false}, 96);
    win::unique_gdiobj bold = ui::CreateDialogFont({13, true, false}, 96);
    SIZE r = ui::TextExtent(static_cast<HFONT>(regular.get()), L"VELANTO Screensaver");
    SIZE b = ui::TextExtent(static_cast<HFONT>(bold.get()), L"VELANTO Screensaver");
    EXPECT_GT(b.cx, r.cx) << "regular " << r.cx << ", bold " << b.cx;
}
