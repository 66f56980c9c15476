// The number field: its rules for reading, writing and typing, and the
// field on a form driven by keys, its buttons and the focus.

#include "tests/win/controls_fixture.h"
#include "ui/list_box.h"
#include "ui/spin_edit.h"

#include <commctrl.h>

#include <climits>

using namespace controls_test;

TEST(SpinRules, WritingLimitsToTheRangeUnlessMinimumEqualsMaximum)
{
    struct Case {
        const char* label;
        long long value;
        int minimum, maximum, expected;
    };
    // Equal limits switch the range off, whatever their value: 3 with 7 and 7 stays 3. The value
    // is 64 bits wide so that a sum past INT_MAX arrives intact; without a range it is then cut to
    // 32 bits, and INT_MAX + 1 becomes INT_MIN.
    for (Case c : {Case{"below", 4, 5, 100, 5}, Case{"minimum", 5, 5, 100, 5}, Case{"maximum", 100, 5, 100, 100},
                   Case{"above", 101, 5, 100, 100}, Case{"interval default", 2500, 1, 1000, 1000},
                   Case{"no range, negative", -7, 0, 0, -7}, Case{"no range, large", 250000, 0, 0, 250000},
                   Case{"no range, past the top wraps", INT_MAX + 1LL, 0, 0, INT_MIN},
                   Case{"equal non-zero limits", 3, 7, 7, 3}})
        EXPECT_EQ(ui::SpinLimit(c.value, c.minimum, c.maximum), c.expected) << c.label;
}

TEST(SpinRules, ReadingTakesTheMinimumForTextThatIsNoInteger)
{
    struct Case {
        const wchar_t* text;
        int expected;
    };
    // The second argument only replaces text that is no integer; it does not limit, so 5000 and -3
    // come back as they are. Blanks are accepted before the number but not after it, and $
    // introduces hexadecimal.
    for (Case c : {Case{L"42", 42}, Case{L"5000", 5000}, Case{L"-3", -3}, Case{L"  12", 12}, Case{L"$10", 16},
                   Case{L"", 5}, Case{L"abc", 5}, Case{L"1,5", 5}, Case{L"12 ", 5}, Case{L"-", 5}})
        EXPECT_EQ(ui::SpinRead(c.text, 5), c.expected) << testing::PrintToString(std::wstring(c.text));
}

TEST(SpinRules, TypingTakesDigitsSignsAndTheDecimalSeparatorOnly)
{
    // The last four are control characters: Backspace, Ctrl+C, Ctrl+V and Ctrl+X. They arrive as
    // characters too, so refusing them would disable deleting and the clipboard keys.
    for (wchar_t c : std::wstring(L"0123456789+-,\b\x03\x16\x18"))
        EXPECT_TRUE(ui::SpinAcceptsChar(c, L',')) << "char " << int(c);
    // The point is refused here because the separator passed in is the comma.
    for (wchar_t c : std::wstring(L"aZ .e$x\r"))
        EXPECT_FALSE(ui::SpinAcceptsChar(c, L',')) << "char " << int(c);
    EXPECT_TRUE(ui::SpinAcceptsChar(L'.', L'.'));
}

// The second control gives the focus somewhere to go, which the tests of leaving the field need.
class SpinEditOnForm : public testing::Test {
protected:
    void SetUp() override
    {
        spin.SetBounds({16, 16, 81, 22});
        spin.SetRange(5, 100);
        spin.SetValue(5);
        other.SetBounds({16, 60, 120, 60});
        form.Add(spin);
        form.Add(other);
        form.SetTabOrder({&spin, &other});
        ShowInFront(form);
    }

    HWND Edit() const { return spin.Handle(); }

    TestForm form;
    ui::SpinEdit spin;
    ui::ListBox other;
};

TEST_F(SpinEditOnForm, ShowsTheDesignValueAndLimitsWrittenValues)
{
    EXPECT_EQ(WindowText(Edit()), L"5");
    spin.SetValue(3);
    EXPECT_EQ(WindowText(Edit()), L"5");
    spin.SetValue(250);
    EXPECT_EQ(WindowText(Edit()), L"100");
    spin.SetValue(42);
    EXPECT_EQ(spin.Value(), 42);
}

TEST_F(SpinEditOnForm, TypingRefusesCharactersOtherThanDigitsSignsAndSeparator)
{
    SetWindowTextW(Edit(), L"");
    // Each character is judged alone, not the text it leads to, so a minus after the digits is
    // accepted and 12- results.
    for (wchar_t c : std::wstring(L"1a2 x-"))
        TypeChar(Edit(), c);
    EXPECT_EQ(WindowText(Edit()), L"12-");
}

TEST_F(SpinEditOnForm, ArrowKeysStepByOneWithinTheRange)
{
    spin.SetFocus();
    struct Case {
        const wchar_t* before;
        WPARAM key;
        const wchar_t* after;
    };
    // A step reads the text, adds or subtracts one and then limits the result. Empty text reads as
    // the minimum 5 and steps up to 6; abc steps down to 4 and is raised to 5; 300 steps down to
    // 299 and is cut to 100.
    for (Case c : {Case{L"50", VK_UP, L"51"}, Case{L"50", VK_DOWN, L"49"}, Case{L"100", VK_UP, L"100"},
                   Case{L"5", VK_DOWN, L"5"}, Case{L"", VK_UP, L"6"}, Case{L"abc", VK_DOWN, L"5"},
                   Case{L"300", VK_DOWN, L"100"}}) {
        // Setting the text directly bypasses the typing filter, so abc can be put in the field.
        SetWindowTextW(Edit(), c.before);
        PressKey(Edit(), c.key);
        EXPECT_EQ(WindowText(Edit()), c.after) << testing::PrintToString(std::wstring(c.before)) << " key " << c.key;
    }
}

TEST_F(SpinEditOnForm, ButtonsStepByOneWithinTheRange)
{
    RECT buttons;
    GetClientRect(spin.UpDown(), &buttons);
    auto press = [&](bool up) {
        // The upper half of the up-down control counts up and the lower half down, so the points
        // lie just inside its top and bottom edges.
        LPARAM at = MAKELPARAM(buttons.right / 2, up ? 2 : buttons.bottom - 3);
        SendMessageW(spin.UpDown(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        // The button is released at once, since holding it down would repeat the step.
        SendMessageW(spin.UpDown(), WM_LBUTTONUP, 0, at);
        Pump();
    };
    SetWindowTextW(Edit(), L"99");
    press(true);
    EXPECT_EQ(WindowText(Edit()), L"100");
    press(true);
    EXPECT_EQ(WindowText(Edit()), L"100");
    SetWindowTextW(Edit(), L"6");
    press(false);
    EXPECT_EQ(WindowText(Edit()), L"5");
    press(false);
    EXPECT_EQ(WindowText(Edit()), L"5");
}

TEST_F(SpinEditOnForm, LeavingTheFieldLimitsAValueOutsideTheRange)
{
    struct Case {
        const wchar_t* typed;
        const wchar_t* afterLeaving;
    };
    // Only text that reads as an integer is limited on leaving. Empty text and x stay as typed and
    // are not replaced by the minimum.
    for (Case c : {Case{L"5000", L"100"}, Case{L"2", L"5"}, Case{L"50", L"50"}, Case{L"", L""}, Case{L"x", L"x"}}) {
        spin.SetFocus();
        SetWindowTextW(Edit(), c.typed);
        other.SetFocus();
        Pump();
        EXPECT_EQ(WindowText(Edit()), c.afterLeaving) << testing::PrintToString(std::wstring(c.typed));
    }
}

TEST_F(SpinEditOnForm, WithoutARangeAnyIntegerStays)
{
    // The range must be lifted before the value is written, or -1500 would be raised to 5.
    spin.SetRange(0, 0);
    spin.SetValue(-1500);
    EXPECT_EQ(WindowText(Edit()), L"-1500");
    spin.SetFocus();
    other.SetFocus();
    Pump();
    EXPECT_EQ(spin.Value(), -1500);
    spin.SetFocus();
    PressKey(Edit(), VK_UP);
    EXPECT_EQ(WindowText(Edit()), L"-1499");
}
