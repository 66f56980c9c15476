// A dialog form: its keys, its layout at another DPI, and the glyphs and
// labels on it.

#include "resources/resource_ids.h"
#include "tests/win/controls_fixture.h"
#include "ui/bitmap_button.h"
#include "ui/dpi.h"
#include "win/handles.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/radio_button.h"
#include "ui/spin_edit.h"

#include <optional>
#include <vector>

using namespace controls_test;

// Drives a form with one control of each kind the key tests need. Button clicks are noted in
// `clicked`, so a test presses keys and then compares that list, the focus or the checked states.
class DialogKeys : public testing::Test {
protected:
    void SetUp() override
    {
        list.SetBounds({8, 8, 100, 60});
        spin.SetBounds({120, 8, 81, 22});
        // The value test relies on this upper limit: it types 5000, which lies outside it.
        spin.SetRange(1, 1000);
        group.SetBounds({120, 40, 110, 60});
        group.Place(first, {8, 16, 90, 17});
        group.Place(second, {8, 36, 90, 17});
        first.SetCaption(L"erste");
        second.SetCaption(L"zweite");
        first.SetChecked(true);
        other.SetBounds({8, 120, 75, 25});
        other.SetCaption(L"Andere");
        apply.SetBounds({120, 120, 110, 25});
        apply.SetKind(ui::BitmapButton::Kind::Ok);
        apply.SetGlyph(IDB_OK);
        other.OnClick = [this] { clicked.push_back(L"other"); };
        // Notes the field's value at the moment of the click, so a test sees both that the button
        // was clicked and which number its handler would read.
        apply.OnClick = [this] { clicked.push_back(L"apply " + std::to_wstring(spin.Value())); };
        for (ui::WinControl* control :
             std::initializer_list<ui::WinControl*>{&list, &spin, &first, &second, &group, &other, &apply})
            form.Add(*control);
        // Differs from the order of the Add calls, where `other` comes before `apply`; the Tab
        // test can therefore tell that this list decides. The group box has no place of its own in
        // it.
        form.SetTabOrder({&list, &spin, &first, &second, &apply, &other});
        form.SetDefaultButton(apply);
        // Comes last: the tab order must already be known when the form is shown, since the first
        // test expects the focus on the list right after this call.
        ShowInFront(form);
    }

    // Declared before the controls and so destroyed after them.
    TestForm form;
    ui::ListBox list;
    ui::SpinEdit spin;
    ui::GroupBox group;
    ui::RadioButton first;
    ui::RadioButton second;
    ui::BitmapButton other;
    ui::BitmapButton apply;
    std::vector<std::wstring> clicked;
};

TEST_F(DialogKeys, TheFirstControlInTabOrderHasTheFocusWhenShown)
{
    EXPECT_EQ(GetFocus(), list.Handle());
}

TEST_F(DialogKeys, EnterClicksTheDefaultButtonUnlessAButtonHasTheFocus)
{
    spin.SetValue(7);
    // An option button is among the three on purpose: Enter there still goes to the default
    // button, while on the push button `other` it clicks that button itself.
    for (ui::WinControl* control : std::initializer_list<ui::WinControl*>{&list, &spin, &first}) {
        control->SetFocus();
        PressKey(GetFocus(), VK_RETURN);
    }
    other.SetFocus();
    PressKey(other.Handle(), VK_RETURN);
    EXPECT_EQ(clicked, (std::vector<std::wstring>{L"apply 7", L"apply 7", L"apply 7", L"other"}));
    EXPECT_EQ(form.ModalResult(), ui::modalResultOk) << "the OK kind sets the modal result";
}

TEST_F(DialogKeys, EnterInANumberFieldTakesTheValueAsTyped)
{
    spin.SetFocus();
    // Sets the text directly, past the range of 1 to 1000. The click must report 5000, so Enter
    // neither cuts the number to 1000 nor falls back to the earlier value.
    SetWindowTextW(spin.Handle(), L"5000");
    PressKey(spin.Handle(), VK_RETURN);
    EXPECT_EQ(clicked, (std::vector<std::wstring>{L"apply 5000"}));
}

TEST_F(DialogKeys, EscapeDoesNothing)
{
    spin.SetFocus();
    PressKey(spin.Handle(), VK_ESCAPE);
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(GetFocus(), spin.Handle());
}

TEST_F(DialogKeys, TabFollowsTheTabOrderAndReachesAGroupAtItsCheckedButton)
{
    // With `second` checked, Tab must enter the group there and pass over `first`; the disabled
    // `other` must be skipped as well.
    second.SetChecked(true);
    other.SetEnabled(false);
    std::vector<HWND> forward;
    for (int i = 0; i < 5; ++i) {
        PressKey(GetFocus(), VK_TAB);
        forward.push_back(GetFocus());
    }
    // Starting on the list: spin, second, apply, then past the disabled button round to the list,
    // and spin again. The fifth step shows that the order wraps.
    EXPECT_EQ(forward,
              (std::vector<HWND>{spin.Handle(), second.Handle(), apply.Handle(), list.Handle(), spin.Handle()}));
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The high bit marks a key as held down. This changes the thread's own key table, so it has to
    // be cleared again after the key press, or later tests would run with Shift held.
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PressKey(GetFocus(), VK_TAB);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(GetFocus(), list.Handle()) << "Shift+Tab goes back";
}

TEST_F(DialogKeys, ArrowKeysMoveBetweenTheOptionButtonsOfAGroup)
{
    first.SetFocus();
    PressKey(first.Handle(), VK_DOWN);
    EXPECT_EQ(GetFocus(), second.Handle());
    EXPECT_TRUE(second.Checked());
    EXPECT_FALSE(first.Checked());
    // Asks the window itself as well as the control object, since the two keep the state
    // separately and must agree.
    EXPECT_EQ(SendMessageW(first.Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    PressKey(second.Handle(), VK_UP);
    EXPECT_TRUE(first.Checked());
    EXPECT_FALSE(second.Checked());
}

TEST_F(DialogKeys, ClickingAnOptionButtonUnchecksTheOther)
{
    SendMessageW(second.Handle(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(second.Checked());
    EXPECT_FALSE(first.Checked());
    EXPECT_EQ(SendMessageW(first.Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

//--- Layout at another DPI
//---------------------------------------------------------

TEST(DialogLayout, ADpiChangeScalesEdgesClientAreaAndFonts)
{
    TestForm form(200, 100);
    ui::ListBox list;
    list.SetBounds({10, 20, 31, 41});
    form.Add(list);
    form.SetTabOrder({&list});
    ShowInFront(form);
    int dpi = form.Dpi();

    // Measures 350 x 240, but only its top left corner is expected to survive; the size comes from
    // the scaled client area.
    RECT suggested{50, 60, 400, 300};
    // Handed straight to the form's procedure, so the test needs no monitor that really runs at
    // 144 dpi.
    ui::Message change{WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested), 0};
    form.WndProcForTest(change);
    Pump();

    EXPECT_EQ(form.Dpi(), 144) << "was " << dpi;
    RECT placed = RectInParent(list.Handle());
    // The bounds give left, top, width and height, so the edges are 10, 20, 41 and 61. Times 1.5
    // that is 15, 30, 61.5 and 91.5, with the halves rounded up.
    EXPECT_EQ(Describe(placed), Describe(RECT{15, 30, 62, 92}));
    // The frame is sized for the new DPI, which the window itself does not
    // have here: its outer size is what that DPI needs around 300 x 150.
    auto style = static_cast<DWORD>(GetWindowLongPtrW(form.Handle(), GWL_STYLE));
    auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE));
    SIZE outer = ui::WindowSizeForClient({300, 150}, style, exStyle, 144);
    RECT window;
    GetWindowRect(form.Handle(), &window);
    EXPECT_EQ(Describe(window), Describe(RECT{50, 60, 50 + outer.cx, 60 + outer.cy}));

    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(list.Handle(), WM_GETFONT, 0, 0)), sizeof(font), &font);
    // 11 x 144 / 96 is 16.5, rounded to 17; the minus sign makes it a character height rather than
    // a cell height.
    EXPECT_EQ(font.lfHeight, -17) << "11 pixels at 144 dpi";
}

TEST(DialogLayout, LabelsGrowToTheirTextKeepingLeftEdgeOrCentre)
{
    TestForm form(300, 100);
    ui::Label left;
    ui::Label centred;
    std::wstring text = L"Ein deutlich zu langer Text";
    left.SetBounds({10, 10, 20, 13});
    left.SetCaption(text);
    centred.SetBounds({100, 40, 20, 13});
    centred.SetCaption(text);
    centred.SetAlignment(ui::Label::Alignment::Center);
    form.Add(left);
    form.Add(centred);
    ShowInFront(form);

    int width = ui::TextExtent(form.Font({}), text).cx;
    RECT l = RectInParent(left.Handle());
    RECT c = RectInParent(centred.Handle());
    // The bottom edge is compared with itself, so only position and width are tested here.
    EXPECT_EQ(Describe(l), Describe(RECT{10, 10, 10 + width, l.bottom})) << "text width " << width;
    EXPECT_EQ(c.right - c.left, width);
    // The centre of the original bounds is 100 + 20 / 2 = 110. The tolerance allows for an odd
    // difference in width, which cannot be split evenly.
    EXPECT_NEAR((c.left + c.right) / 2.0, 110, 1.0) << Describe(c);
}

//--- Glyphs
//----------------------------------------------------------------------------

namespace {

struct Screen {
    std::vector<COLORREF> pixels;
    int width = 0;
    int height = 0;
    // Pixels lie row by row: in a shot 33 wide, (1, 2) is index 67. There is no range check, so
    // callers must stay inside the shot.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Screen CaptureWindow(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    Screen shot{{}, rect.right - rect.left, rect.bottom - rect.top};
    // Reads from the screen, not from the window, so the window must be visible and uncovered, and
    // already painted.
    win::WindowDc screen(nullptr);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels.push_back(GetPixel(screen.get(), rect.left + x, rect.top + y));
    return shot;
}

// One half of a glyph resource, pixel by pixel.
std::vector<COLORREF> GlyphHalf(int resource, bool disabled)
{
    win::unique_gdiobj bitmap(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    win::unique_memdc dc(CreateCompatibleDC(nullptr));
    win::SelectGuard select(dc.get(), bitmap.get());
    std::vector<COLORREF> half;
    // The resource holds two 16 x 16 images side by side: the normal one from column 0, the
    // disabled one from column 16.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            half.push_back(GetPixel(dc.get(), x + (disabled ? 16 : 0), y));
    return half;
}

constexpr COLORREF olive = RGB(128, 128, 0);

// Where the glyph's non-olive pixels appear unchanged on the screen shot.
std::optional<POINT> FindGlyph(const Screen& shot, const std::vector<COLORREF>& glyph)
{
    // The bounds keep the whole 16 x 16 square inside the shot; a smaller shot gives nullopt. The
    // topmost match wins, then the leftmost.
    for (int top = 0; top + 16 <= shot.height; ++top)
        for (int left = 0; left + 16 <= shot.width; ++left) {
            bool match = true;
            // `i` runs through the glyph by rows: 35 is column 3, row 2. Olive pixels match
            // whatever is on the screen.
            for (int i = 0; i < 256 && match; ++i)
                match = glyph[static_cast<size_t>(i)] == olive ||
                        shot.At(left + i % 16, top + i / 16) == glyph[static_cast<size_t>(i)];
            if (match) return POINT{left, top};
        }
    return std::nullopt;
}

}  // namespace

TEST(DialogGlyphs, NormalAndDisabledHalvesWithTheOliveLeftOut)
{
    TestForm form(200, 60);
    ui::BitmapButton enabled;
    ui::BitmapButton disabled;
    enabled.SetBounds({8, 8, 33, 33});
    enabled.SetGlyph(IDB_ARROW_UP);
    disabled.SetBounds({60, 8, 33, 33});
    disabled.SetGlyph(IDB_ARROW_UP);
    form.Add(enabled);
    form.Add(disabled);
    ShowInFront(form);
    if (form.Dpi() != 96) GTEST_SKIP() << "the glyph is compared pixel for pixel at 96 dpi, not " << form.Dpi();
    disabled.SetEnabled(false);
    // The repaint after disabling must have reached the screen before its pixels are read.
    UpdateWindow(form.Handle());
    Pump();

    for (auto [button, halfDisabled] : {std::pair{&enabled, false}, std::pair{&disabled, true}}) {
        SCOPED_TRACE(halfDisabled ? "disabled" : "enabled");
        Screen shot = CaptureWindow(button->Handle());
        std::vector<COLORREF> glyph = GlyphHalf(IDB_ARROW_UP, halfDisabled);
        std::optional<POINT> at = FindGlyph(shot, glyph);
        ASSERT_TRUE(at) << "the " << (halfDisabled ? "disabled" : "normal") << " image is not on the button";
        // 17 / 2 in whole numbers, so the glyph starts at (8, 8).
        EXPECT_EQ(*at, (POINT{(33 - 16) / 2, (33 - 16) / 2})) << "centred without a caption";
        // Where the glyph is olive, the button's face shows, as it does
        // just left of the glyph in the same row.
        int oliveShown = 0, faceShown = 0;
        for (int i = 0; i < 256; ++i) {
            COLORREF shown = shot.At(at->x + i % 16, at->y + i / 16);
            COLORREF face = shot.At(at->x - 1, at->y + i / 16);
            oliveShown += shown == olive;
            faceShown += glyph[static_cast<size_t>(i)] == olive && shown == face;
        }
        EXPECT_EQ(oliveShown, 0);
        EXPECT_GT(faceShown, 0) << "the background shows through the olive pixels";
        EXPECT_FALSE(FindGlyph(shot, GlyphHalf(IDB_ARROW_UP, !halfDisabled))) << "the other half is shown too";
    }
}

// The Windows headers give POINT no comparison. EXPECT_EQ finds this one through the argument's
// namespace, which is the global one, so it must not move into the unnamed namespace.
inline bool operator==(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}
