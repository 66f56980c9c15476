// The settings dialog for a user without the mouse or without the colours
// it was designed in: the names a screen reader reads, the labels in front
// of their controls, access keys, the keyboard in the list and the number
// fields, a high-contrast colour scheme, the windows' icons, and an entry
// too long for the list.

#include "tests/e2e/in_process/in_process.h"
#include "tests/e2e/settings_window.h"

#include <gmock/gmock.h>
#include <oleacc.h>

#include <map>
#include <memory>

using namespace e2e;
using namespace e2e::settings;
using testing::ElementsAre;
using Texts = std::vector<std::wstring>;

namespace {

//--- Reaching into the program ----------------------------------------------

// A window of the program under test, found from its dialog; nullptr when
// there is none.
using Locator = std::function<HWND(const SettingsDialog&)>;

HWND FirstOrNull(const std::vector<HWND>& windows)
{
    return windows.empty() ? nullptr : windows.front();
}
Locator Label(std::wstring caption)
{
    return [caption](const SettingsDialog& d) { return FirstOrNull(Children(d.form, L"Static", caption)); };
}
// The window that shows `caption` as its text, whatever its class: a label,
// a button (the list, which may carry its label's text, aside).
Locator Showing(std::wstring caption)
{
    return [caption](const SettingsDialog& d) {
        for (HWND child = GetWindow(d.form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (Shown(TextOf(child)) == caption && DescribeWindow(child).className != L"ListBox") return child;
        return HWND{};
    };
}
Locator ButtonCalled(std::wstring caption)
{
    return [caption](const SettingsDialog& d) { return FirstOrNull(Children(d.form, L"Button", caption)); };
}
Locator Field(size_t index)
{
    return [index](const SettingsDialog& d) { return d.NumberFields().at(index); };
}
const Locator kList = [](const SettingsDialog& d) { return d.List(); };
const Locator kUp = [](const SettingsDialog& d) { return d.UpButton(); };
const Locator kDown = [](const SettingsDialog& d) { return d.DownButton(); };

// Answers the requests of in_process.h inside the thread of `window`.
class InProcess {
public:
    explicit InProcess(HWND window, const Where& where = Where::current())
        : request_(RegisterWindowMessageW(in_process::kRequestMessage)),
          reply_(RegisterWindowMessageW(in_process::kReplyMessage))
    {
        library_ = LoadLibraryW(L"" IN_PROCESS_DLL_PATH);
        if (!library_) throw Failure("cannot load " + Narrow(L"" IN_PROCESS_DLL_PATH), where);
        auto hook = reinterpret_cast<HOOKPROC>(
            reinterpret_cast<void (*)()>(GetProcAddress(library_, in_process::kHookProcedure)));
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, library_, GetWindowThreadProcessId(window, nullptr));
        if (!hook_) throw Failure("SetWindowsHookExW failed: " + std::to_string(GetLastError()), where);
        WNDCLASSW wc{};
        wc.lpfnWndProc = &InProcess::OnMessage;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelantoTestInProcessReplies";
        RegisterClassW(&wc);
        replies_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    }
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;
    ~InProcess()
    {
        DestroyWindow(replies_);
        UnhookWindowsHookEx(hook_);
        FreeLibrary(library_);
    }

    // SetSysColors inside the program, as Windows' switch of the scheme
    // changes the colours of every running program.
    void SetSysColor(HWND window, int index, COLORREF colour)
    {
        Post(window, request_, MAKEWPARAM(static_cast<WORD>(in_process::Request::SetSysColor), index), colour);
    }
    // The answer to a question about `window`; -1 when the program could not
    // tell, nullopt when it gave no answer.
    std::optional<LONG_PTR> Ask(HWND window, in_process::Request request, WORD argument = 0)
    {
        const WPARAM key = MAKEWPARAM(static_cast<WORD>(request), argument);
        answers_.erase(key);
        Post(window, request_, key, reinterpret_cast<LPARAM>(replies_));
        WaitUntil([&] { return answers_.count(key) != 0; }, 3s);
        if (!answers_.count(key)) return std::nullopt;
        return answers_[key];
    }

private:
    static LRESULT CALLBACK OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<InProcess*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == self->reply_) self->answers_[wp] = lp;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    UINT request_, reply_;
    HMODULE library_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND replies_ = nullptr;
    std::map<WPARAM, LONG_PTR> answers_;
};

//--- Names --------------------------------------------------------------------

// MinGW's import library has no usable IID_IAccessible.
constexpr GUID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// What a screen reader reads for the window itself (MSAA get_accName).
std::wstring AccessibleName(HWND window)
{
    IAccessible* raw = nullptr;
    const HRESULT found = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                                     reinterpret_cast<void**>(&raw));
    if (FAILED(found) || !raw) return L"(no accessible object: " + std::to_wstring(found) + L")";
    auto release = [](IAccessible* a) { a->Release(); };
    std::unique_ptr<IAccessible, decltype(release)> object(raw, release);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    object->get_accName(self, &name);
    std::unique_ptr<OLECHAR, decltype(&SysFreeString)> owned(name, SysFreeString);
    return name ? std::wstring(name, SysStringLen(name)) : L"";
}

}  // namespace

TEST(SettingsAccessibility, EveryControlHasItsNameAndItsAccessKeyInItsText)
{
    const struct {
        const char* label;
        Locator control;
        const wchar_t* text;  // the window text; nullptr: not looked at
        const wchar_t* name;
    } rows[] = {
        {"label of the list", Label(L"Bildauswahl"), L"Bild&auswahl", L"Bildauswahl"},
        {"picture list", kList, nullptr, L"Bildauswahl"},
        {"arrow up", kUp, L"Nach &oben", L"Nach oben"},
        {"arrow down", kDown, L"Nach &unten", L"Nach unten"},
        {"Hinzufügen", ButtonCalled(L"Hinzufügen"), L"Hinzu&fügen", L"Hinzufügen"},
        {"Entfernen", ButtonCalled(L"Entfernen"), L"&Entfernen", L"Entfernen"},
        {"group box", ButtonCalled(L"Reihenfolge"), L"&Reihenfolge", L"Reihenfolge"},
        {"option wie in Liste", ButtonCalled(L"wie in Liste"), L"wie in &Liste", L"wie in Liste"},
        {"option zufällig", ButtonCalled(L"zufällig"), L"&zufällig", L"zufällig"},
        {"tile width", Field(0), nullptr, L"Kachelbreite"},
        {"tile height", Field(1), nullptr, L"Kachelhöhe"},
        {"interval", Field(2), nullptr, L"Intervall"},
        {"pause", Field(3), nullptr, L"Pause"},
        {"Info", ButtonCalled(L"Info"), L"&Info", L"Info"},
        {"save", ButtonCalled(L"Einstellungen übernehmen"), L"Ein&stellungen übernehmen", L"Einstellungen übernehmen"},
    };
    ComScope com;
    RegistryScope registry;
    SettingsDialog dialog;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HWND control = row.control(dialog);
        if (!control) {
            ADD_FAILURE() << "no such control";
            continue;
        }
        if (row.text) {
            EXPECT_EQ(Narrow(TextOf(control)), Narrow(row.text));
        }
        EXPECT_EQ(Narrow(AccessibleName(control)), Narrow(row.name));
    }
}

// A label is a Static that stands right before its control in the Z order:
// screen readers take a field's name from there, and the dialog manager
// moves the focus from a label's access key to the next control that takes
// it.
TEST(SettingsAccessibility, LabelsAreStaticsRightBeforeTheirControls)
{
    const struct {
        const char* label;
        const wchar_t* text;
        Locator control;  // empty: a label of no control
    } rows[] = {
        {"picture list", L"Bild&auswahl", kList},
        {"tile width", L"Kachel&breite", Field(0)},
        {"tile height", L"Kachel&höhe", Field(1)},
        {"interval", L"In&tervall", Field(2)},
        {"pause", L"&Pause", Field(3)},
        {"preview", L"Vorschau", {}},
    };
    RegistryScope registry;
    SettingsDialog dialog;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HWND label = Label(Shown(row.text))(dialog);
        if (!label) {
            ADD_FAILURE() << "no Static with the text " << Narrow(row.text);
            continue;
        }
        EXPECT_EQ(Narrow(TextOf(label)), Narrow(row.text));
        const LRESULT code = SendMessageW(label, WM_GETDLGCODE, 0, 0);
        EXPECT_TRUE(code & DLGC_STATIC) << "WM_GETDLGCODE gives 0x" << std::hex << code;
        if (row.control) {
            HWND before = GetWindow(row.control(dialog), GW_HWNDPREV);
            EXPECT_EQ(before, label) << "before the control stands " << testing::PrintToString(DescribeWindow(before));
        }
    }
}

//--- Keyboard -------------------------------------------------------------------

namespace {

// The caller waits for what the key does.
void PressAlt(char letter)
{
    KeyDown(VK_MENU);
    PressKey(static_cast<WORD>(letter));
    KeyUp(VK_MENU);
}

// The selection of an edit field: first and one past the last character.
std::pair<int, int> Selection(HWND edit)
{
    const auto both = static_cast<DWORD>(SendMessageW(edit, EM_GETSEL, 0, 0));
    return {LOWORD(both), HIWORD(both)};
}
std::pair<int, int> All(HWND edit)
{
    return {0, static_cast<int>(TextOf(edit).size())};
}

// Settings as the dialog saves them: `paths` in the list, the order
// (0 as in the list, 1 random) and the number fields as designed.
void StoreSettings(RegistryScope& registry, const Texts& paths, DWORD playOrder = 0)
{
    registry.SetDword(L"ImageCount", static_cast<DWORD>(paths.size()));
    for (size_t k = 0; k < paths.size(); ++k)
        registry.SetString(L"Image" + std::to_wstring(k), paths[k]);
    registry.SetDword(L"PlayOrder", playOrder);
    for (auto [name, value] : {std::pair{L"TileWidth", 32}, std::pair{L"TileHeight", 32}, std::pair{L"Interval", 1000},
                               std::pair{L"Pause", 1500}})
        registry.SetDword(name, static_cast<DWORD>(value));
}

// Three pictures a, b and c in the list.
struct ThreePictures {
    explicit ThreePictures(RegistryScope& registry)
    {
        for (const std::wstring& path : paths)
            WriteBmp(path, 8, 8, Rgb{200, 10, 10});
        StoreSettings(registry, {a, b, c});
    }
    TempFolder folder;
    std::wstring a = folder.File(L"a.bmp"), b = folder.File(L"b.bmp"), c = folder.File(L"c.bmp");
    std::wstring paths[3] = {a, b, c};
};

// The control that has the focus, as a row of the tables below names it.
std::string FocusName(const SettingsDialog& dialog)
{
    HWND focus = FocusIn(dialog.form);
    const std::pair<Locator, const char*> known[] = {
        {kList, "list"},
        {kUp, "up"},
        {kDown, "down"},
        {ButtonCalled(L"wie in Liste"), "wie in Liste"},
        {ButtonCalled(L"zufällig"), "zufällig"},
        {ButtonCalled(L"Einstellungen übernehmen"), "save"},
        {ButtonCalled(L"Hinzufügen"), "add"},
        {ButtonCalled(L"Entfernen"), "remove"},
        {Field(0), "tile width"},
        {Field(1), "tile height"},
        {Field(2), "interval"},
        {Field(3), "pause"},
        {ButtonCalled(L"Info"), "info"},
    };
    for (const auto& [locate, name] : known)
        if (locate(dialog) == focus) return name;
    return testing::PrintToString(DescribeWindow(focus));
}

// Waits until the focus has left `from` (a key moved it).
void WaitForFocusToLeave(const SettingsDialog& dialog, HWND from, const Where& where = Where::current())
{
    WaitFor(
        "the focus moved on", [&] { return FocusIn(dialog.form) != from; }, kPatience,
        [&] { return "the focus is on " + FocusName(dialog); }, where);
}

// Waits until the focus is on `target`.
void WaitForFocusOn(const SettingsDialog& dialog, HWND target, const Where& where = Where::current())
{
    WaitFor(
        "the focus on " + testing::PrintToString(DescribeWindow(target)),
        [&] { return FocusIn(dialog.form) == target; }, kPatience,
        [&] { return "the focus is on " + FocusName(dialog); }, where);
}

}  // namespace

TEST(SettingsKeyboard, TabAndShiftTabKeepTheirOrder)
{
    const struct {
        const char* label;
        bool backwards;
        std::vector<std::string> order;
    } rows[] = {
        {"Tab",
         false,
         {"up", "down", "wie in Liste", "save", "add", "remove", "tile width", "tile height", "interval", "pause",
          "info", "list"}},
        {"Shift+Tab",
         true,
         {"info", "pause", "interval", "tile height", "tile width", "remove", "add", "save", "wie in Liste", "down",
          "up", "list"}},
    };
    RegistryScope registry;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SettingsDialog dialog;
        WaitUntil([&] { return FocusIn(dialog.form) != nullptr; }, kPatience);
        ASSERT_EQ(FocusName(dialog), "list") << "the focus at the start";
        std::vector<std::string> order;
        for (size_t k = 0; k < row.order.size(); ++k) {
            const HWND before = FocusIn(dialog.form);
            if (row.backwards) KeyDown(VK_SHIFT);
            PressKey(VK_TAB);
            if (row.backwards) KeyUp(VK_SHIFT);
            WaitForFocusToLeave(dialog, before);
            order.push_back(FocusName(dialog));
        }
        EXPECT_EQ(order, row.order);
    }
}

TEST(SettingsKeyboard, AccessKeysMoveTheFocusToTheirControls)
{
    const struct {
        const char* label;
        char key;
        bool random;  // the order stored before the dialog opens
        Locator target;
        const wchar_t* checked;  // the option checked afterwards; nullptr: as before
    } rows[] = {
        {"Alt+A: the list", 'A', false, kList, nullptr},
        {"Alt+R: the checked option", 'R', true, ButtonCalled(L"zufällig"), L"zufällig"},
        {"Alt+L: wie in Liste, checked", 'L', true, ButtonCalled(L"wie in Liste"), L"wie in Liste"},
        {"Alt+Z: zufällig, checked", 'Z', false, ButtonCalled(L"zufällig"), L"zufällig"},
        {"Alt+B: the tile width", 'B', false, Field(0), nullptr},
        {"Alt+H: the tile height", 'H', false, Field(1), nullptr},
        {"Alt+T: the interval", 'T', false, Field(2), nullptr},
        {"Alt+P: the pause", 'P', false, Field(3), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryScope registry;
        StoreSettings(registry, {}, row.random ? 1 : 0);
        SettingsDialog dialog;
        HWND target = row.target(dialog);
        PressKey(VK_TAB);  // away from the list, where the focus starts
        WaitForFocusToLeave(dialog, dialog.List());
        ASSERT_NE(FocusIn(dialog.form), target) << "the focus was there before the key";
        const bool field = DescribeWindow(target).className == L"Edit";
        if (field) SendMessageW(target, EM_SETSEL, 1, 1);

        PressAlt(row.key);
        WaitForFocusOn(dialog, target);
        if (field) {
            EXPECT_EQ(Selection(target), All(target)) << "the whole text selected";
        }
        if (row.checked) {
            EXPECT_TRUE(dialog.Checked(row.checked));
            const wchar_t* other = std::wstring_view(row.checked) == L"zufällig" ? L"wie in Liste" : L"zufällig";
            EXPECT_FALSE(dialog.Checked(other));
        }
    }
}

TEST(SettingsKeyboard, AccessKeysPressTheirButtons)
{
    enum class Then { Stays, OpensFileDialog, OpensInfo, Saves };
    const struct {
        const char* label;
        char key;
        std::vector<int> items;  // the entries afterwards, 0 = a, 1 = b, 2 = c
        int selected;
        Then then;
    } rows[] = {
        {"Alt+O moves the entry up", 'O', {1, 0, 2}, 0, Then::Stays},
        {"Alt+U moves the entry down", 'U', {0, 2, 1}, 2, Then::Stays},
        {"Alt+E removes the entry", 'E', {0, 2}, -1, Then::Stays},
        {"Alt+F opens the file dialog", 'F', {0, 1, 2}, 1, Then::OpensFileDialog},
        {"Alt+I opens the info dialog", 'I', {0, 1, 2}, 1, Then::OpensInfo},
        {"Alt+S saves and ends", 'S', {0, 1, 2}, 1, Then::Saves},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        RegistryScope registry;
        ThreePictures pictures(registry);
        SettingsDialog dialog;
        dialog.Select(1);
        ASSERT_EQ(dialog.Selected(), 1);

        PressAlt(row.key);
        Texts expected;
        for (int k : row.items)
            expected.push_back(pictures.paths[k]);
        if (row.then == Then::Saves) {
            EXPECT_EQ(dialog.process.WaitExit(kPatience), 0u);
            EXPECT_EQ(registry.ReadDword(L"ImageCount"), 3u);
            continue;
        }
        const WindowQuery opened = row.then == Then::OpensFileDialog ? ByTitle(L"Bilddateien hinzufügen").Visible()
                                                                     : ByClass(L"Tinfoform").Visible();
        const auto opens = [&] { return dialog.process.FindTopWindow(opened) != nullptr; };
        if (row.then == Then::Stays) {
            WaitFor(
                "the list as the key leaves it", [&] { return dialog.Items() == expected; }, kPatience,
                [&] { return std::to_string(dialog.Items().size()) + " entries"; });
            ExpectNothingFor(300ms, "a dialog opens", opens);
        } else {
            WaitFor("the key's dialog opens", opens, kPatience,
                    [&] { return testing::PrintToString(dialog.process.WindowsShown()); });
        }
        EXPECT_EQ(dialog.Items(), expected);
        EXPECT_EQ(dialog.Selected(), row.selected);
        EXPECT_TRUE(dialog.process.Running());
    }
}

TEST(SettingsKeyboard, TabIntoAFieldSelectsItsTextSoThatTypingReplacesIt)
{
    const struct {
        const char* label;
        size_t field;
        const wchar_t* value;  // stored under this name
    } rows[] = {
        {"tile width", 0, L"TileWidth"},
        {"tile height", 1, L"TileHeight"},
        {"interval", 2, L"Interval"},
        {"pause", 3, L"Pause"},
    };
    RegistryScope registry;
    SettingsDialog dialog;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HWND field = dialog.NumberFields().at(row.field);
        SendMessageW(field, EM_SETSEL, 1, 1);
        for (int k = 0; k < 20 && FocusIn(dialog.form) != field; ++k) {
            const HWND before = FocusIn(dialog.form);
            PressKey(VK_TAB);
            WaitForFocusToLeave(dialog, before);
        }
        ASSERT_EQ(FocusIn(dialog.form), field) << "Tab never reached it";
        EXPECT_EQ(Selection(field), All(field)) << "the text is " << Narrow(TextOf(field));
        PressKey('6');
        PressKey('4');
        WaitFor(
            "the field holding what was typed", [&] { return TextOf(field) == L"64"; }, kPatience,
            [&] { return "it holds " + Narrow(TextOf(field)); });
    }
    EXPECT_EQ(dialog.Apply(), 0u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(registry.ReadDword(row.value), 64u);
    }
}

TEST(SettingsKeyboard, DeleteRemovesTheSelectedEntryLikeEntfernen)
{
    RegistryScope registry;
    ThreePictures pictures(registry);
    SettingsDialog dialog;
    const struct {
        const char* label;
        int select;  // -1: no click before the key
        Texts items;
    } rows[] = {
        {"the middle one", 1, {pictures.a, pictures.c}},
        {"none selected: nothing", -1, {pictures.a, pictures.c}},
        {"the last one", 1, {pictures.a}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.select >= 0) dialog.Select(row.select);
        ASSERT_EQ(FocusIn(dialog.form), dialog.List());
        const Texts before = dialog.Items();
        PressKey(VK_DELETE);
        if (row.items == before)
            ExpectNothingFor(300ms, "the list changes", [&] { return dialog.Items() != before; });
        else
            WaitFor(
                "the entry removed", [&] { return dialog.Items() == row.items; }, kPatience,
                [&] { return std::to_string(dialog.Items().size()) + " entries"; });
        EXPECT_EQ(dialog.Items(), row.items);
        EXPECT_EQ(dialog.Selected(), -1);
    }
}

//--- High contrast ----------------------------------------------------------------

namespace {

constexpr const wchar_t* kThemeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";

// A high-contrast scheme whose colours tell apart what the dialog draws: the
// two text colours appear nowhere else (not in the frames, not in the
// buttons' glyphs).
constexpr Rgb kFace{0, 0, 0}, kWindowText{255, 255, 255}, kButtonText{0, 255, 255};
const struct SchemeColour {
    int index;
    COLORREF colour;
    const wchar_t* name;  // under Control Panel\Colors
} kHighContrast[] = {
    {COLOR_BTNFACE, RGB(0, 0, 0), L"ButtonFace"},           {COLOR_WINDOWTEXT, RGB(255, 255, 255), L"WindowText"},
    {COLOR_BTNTEXT, RGB(0, 255, 255), L"ButtonText"},       {COLOR_WINDOW, RGB(0, 0, 0), L"Window"},
    {COLOR_HIGHLIGHT, RGB(128, 0, 128), L"Hilight"},        {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255), L"HilightText"},
    {COLOR_GRAYTEXT, RGB(0, 255, 0), L"GrayText"},          {COLOR_BTNHIGHLIGHT, RGB(192, 192, 192), L"ButtonHilight"},
    {COLOR_3DLIGHT, RGB(192, 192, 192), L"ButtonLight"},    {COLOR_BTNSHADOW, RGB(128, 128, 128), L"ButtonShadow"},
    {COLOR_3DDKSHADOW, RGB(96, 96, 96), L"ButtonDkShadow"},
};

// Where Wine keeps what SetSysColors set, for the programs that start later:
// a program reads its colours from there, else from Control Panel\Colors,
// once, when it first asks for them.
constexpr const wchar_t* kSetColoursKey = L"Software\\Wine\\Temporary System Parameters\\Control Panel\\Colors";

// For one test: themes off (read by a program when it starts) and the
// scheme's system colours, set with SetSysColors for this program and the
// programs that start from here on, or, through SwitchOnIn(), inside a
// running program too. Puts back the colours, what Wine kept of them and
// the theme setting.
class HighContrastScope {
public:
    explicit HighContrastScope(const Where& where = Where::current())
        : themeActive_(ReadValue(kThemeKey, L"ThemeActive"))
    {
        for (const SchemeColour& c : kHighContrast) {
            before_.push_back(GetSysColor(c.index));
            setBefore_.push_back(ReadValue(kSetColoursKey, c.name));
        }
        WriteValue(kThemeKey, L"ThemeActive", REG_SZ, Utf16Bytes(L"0"), where);
    }
    HighContrastScope(const HighContrastScope&) = delete;
    HighContrastScope& operator=(const HighContrastScope&) = delete;
    ~HighContrastScope()
    {
        for (size_t k = 0; k < before_.size(); ++k) {
            SetSysColors(1, &kHighContrast[k].index, &before_[k]);
            if (!setBefore_[k]) RegDeleteKeyValueW(HKEY_CURRENT_USER, kSetColoursKey, kHighContrast[k].name);
        }
        if (themeActive_)
            WriteValue(kThemeKey, L"ThemeActive", themeActive_->type, themeActive_->data);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"ThemeActive");
    }

    void SwitchOn()
    {
        for (const SchemeColour& c : kHighContrast)
            SetSysColors(1, &c.index, &c.colour);
    }
    // The switch as a running program sees it on Windows. Wine's running
    // programs keep the colours they read first, so it is made inside the
    // program too.
    void SwitchOnIn(InProcess& program, HWND window)
    {
        SwitchOn();
        for (const SchemeColour& c : kHighContrast)
            program.SetSysColor(window, c.index, c.colour);
    }

private:
    std::optional<RegValue> themeActive_;
    std::vector<COLORREF> before_;
    std::vector<std::optional<RegValue>> setBefore_;
};

// The text of a control shows in `text` on `face`: a good number of pixels
// of exactly that colour (the rest of a glyph may be blended into the
// background) and most of its rectangle `face`.
testing::AssertionResult ShowsTextOn(const Capture& shot, const RECT& area, Rgb text, Rgb face, bool save = true)
{
    int inText = 0, inFace = 0;
    std::map<std::uint32_t, int> others;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const Rgb c = shot.At(x, y);
            if (c == text)
                ++inText;
            else if (c == face)
                ++inFace;
            else
                ++others[c.r << 16 | c.g << 8 | c.b];
        }
    const int all = (area.right - area.left) * (area.bottom - area.top);
    if (inText >= 20 && inFace * 2 >= all) return testing::AssertionSuccess();
    testing::AssertionResult result = testing::AssertionFailure();
    result << inText << " pixels of the text colour " << ToString(text) << ", " << inFace << " of " << all
           << " of the background " << ToString(face) << "; other colours:";
    int listed = 0;
    for (const auto& [colour, count] : others)
        if (listed++ < 6)
            result << " " << ToString(Rgb{BYTE(colour >> 16), BYTE(colour >> 8), BYTE(colour)}) << " x" << count;
    if (save) result << "; saved " << Narrow(shot.SaveArtifact("text"));
    return result;
}

// Which part of a control holds its text.
enum class Part { Whole, Top, RightOfBox };

// That part of a control's rectangle, in screen coordinates: a group box's
// top, where its caption stands (its option buttons lie below); an option
// button right of its round box (whose dot is drawn in the text colour).
RECT PlaceOf(HWND control, Part part = Part::Whole)
{
    RECT r = DescribeWindow(control).rect;
    const int dpi = static_cast<int>(GetDpiForWindow(control));
    if (part == Part::Top) r.bottom = r.top + MulDiv(16, dpi, 96);
    if (part == Part::RightOfBox) r.left += MulDiv(15, dpi, 96);
    return r;
}

// Waits until the dialog shows every text in the scheme's colours, then
// checks the last capture: what is wrong then is the failure.
void ExpectDialogInScheme(const SettingsDialog& dialog)
{
    const struct {
        const char* label;
        Locator control;
        Rgb text;
        Part part;
    } rows[] = {
        {"label Bildauswahl", Showing(L"Bildauswahl"), kWindowText, Part::Whole},
        {"label Vorschau", Showing(L"Vorschau"), kWindowText, Part::Whole},
        {"label Kachelbreite", Showing(L"Kachelbreite"), kWindowText, Part::Whole},
        {"label Kachelhöhe", Showing(L"Kachelhöhe"), kWindowText, Part::Whole},
        {"label Intervall", Showing(L"Intervall"), kWindowText, Part::Whole},
        {"label Pause", Showing(L"Pause"), kWindowText, Part::Whole},
        {"group box Reihenfolge", ButtonCalled(L"Reihenfolge"), kWindowText, Part::Top},
        {"option wie in Liste", ButtonCalled(L"wie in Liste"), kWindowText, Part::RightOfBox},
        {"option zufällig", ButtonCalled(L"zufällig"), kWindowText, Part::RightOfBox},
        {"button Hinzufügen", ButtonCalled(L"Hinzufügen"), kButtonText, Part::Whole},
        {"button Entfernen", ButtonCalled(L"Entfernen"), kButtonText, Part::Whole},
        {"button Info", ButtonCalled(L"Info"), kButtonText, Part::Whole},
        {"button Einstellungen übernehmen", ButtonCalled(L"Einstellungen übernehmen"), kButtonText, Part::Whole},
    };
    POINT client{0, 0};
    ClientToScreen(dialog.form, &client);
    const RECT background = Rect(client.x + 2, client.y + 2, 8, 8);
    Capture shot = Capture::Screen();
    const auto inScheme = [&] {
        shot = Capture::Screen();
        for (const auto& row : rows) {
            HWND control = row.control(dialog);
            if (!control || !ShowsTextOn(shot, PlaceOf(control, row.part), row.text, kFace, false)) return false;
        }
        return shot.At(background.left, background.top) == kFace;
    };
    WaitUntil(inScheme, kPatience);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HWND control = row.control(dialog);
        if (!control) {
            ADD_FAILURE() << "no such control";
            continue;
        }
        EXPECT_TRUE(ShowsTextOn(shot, PlaceOf(control, row.part), row.text, kFace));
    }
    EXPECT_TRUE(AreaHasColour(shot, background, kFace)) << "the dialog's background";
}

}  // namespace

TEST(HighContrast, TheSettingsDialogDrawsInTheSchemeItStartsIn)
{
    RegistryScope registry;
    HighContrastScope scheme;
    scheme.SwitchOn();
    SettingsDialog dialog;
    ExpectDialogInScheme(dialog);
}

TEST(HighContrast, TheOpenSettingsDialogFollowsASwitchOfTheScheme)
{
    RegistryScope registry;
    HighContrastScope scheme;
    SettingsDialog dialog;
    InProcess program(dialog.form);
    scheme.SwitchOnIn(program, dialog.form);
    ExpectDialogInScheme(dialog);
}

// The info dialog keeps its own white with black texts; its button follows
// the scheme.
TEST(HighContrast, TheInfoDialogKeepsBlackOnWhiteAndItsButtonFollowsTheScheme)
{
    RegistryScope registry;
    HighContrastScope scheme;
    scheme.SwitchOn();
    SettingsDialog dialog;
    dialog.Press(dialog.Button(L"Info"));
    HWND info = dialog.process.WaitForWindow(ByClass(L"Tinfoform").Visible());
    WaitUntil([&] { return GetForegroundWindow() == info; }, kPatience);
    constexpr Rgb white{255, 255, 255}, black{0, 0, 0};
    std::vector<HWND> labels;
    for (const wchar_t* text : {L"VELANTO Screensaver", L"Version 1.02", L"\u00A9 2026 Velanto"}) {
        HWND label = FirstOrNull(Children(info, L"Static", text));
        if (!label) label = FirstOrNull(Children(info, L"TLabel", text));
        ASSERT_TRUE(label) << Narrow(text);
        labels.push_back(label);
    }
    HWND ok = FirstOrNull(Children(info, L"Button"));
    ASSERT_TRUE(ok);
    // Once all are drawn as they should be, or at the deadline, the last
    // capture is checked.
    Capture shot = Capture::Screen();
    WaitUntil(
        [&] {
            shot = Capture::Screen();
            for (HWND label : labels)
                if (!ShowsTextOn(shot, PlaceOf(label), black, white, false)) return false;
            return static_cast<bool>(ShowsTextOn(shot, PlaceOf(ok), kButtonText, kFace, false));
        },
        kPatience);
    for (HWND label : labels)
        EXPECT_TRUE(ShowsTextOn(shot, PlaceOf(label), black, white)) << Narrow(TextOf(label));
    EXPECT_TRUE(ShowsTextOn(shot, PlaceOf(ok), kButtonText, kFace)) << "the OK button";
}

//--- Icons --------------------------------------------------------------------------

TEST(DialogIcons, BothDialogsHaveASmallAndALargeIconOfTheSystemSizes)
{
    RegistryScope registry;
    SettingsDialog dialog;
    InProcess program(dialog.form);
    dialog.Press(dialog.Button(L"Info"));
    HWND info = dialog.process.WaitForWindow(ByClass(L"Tinfoform").Visible());
    for (const auto& [label, window] : {std::pair{"settings dialog", dialog.form}, std::pair{"info dialog", info}}) {
        SCOPED_TRACE(label);
        // Asked inside the program: Wine answers WM_GETICON and the class's
        // icon only there.
        EXPECT_THAT(program.Ask(window, in_process::Request::ClassIconWidth), testing::Optional(testing::Gt(0)))
            << "the window class has no icon";
        const UINT dpi = GetDpiForWindow(window);
        for (const auto& [which, metric, name] :
             {std::tuple{ICON_SMALL, SM_CXSMICON, "ICON_SMALL"}, std::tuple{ICON_BIG, SM_CXICON, "ICON_BIG"}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(program.Ask(window, in_process::Request::IconWidth, static_cast<WORD>(which)),
                      GetSystemMetricsForDpi(metric, dpi))
                << "its width (-1: none)";
        }
    }
}

//--- A long entry ---------------------------------------------------------------------

TEST(SettingsDialog, ALongEntryScrollsSideways)
{
    RegistryScope registry;
    // 300 characters or a few more, the file's name at the end.
    const std::wstring name = L"Ganz am Ende steht dieser Name.jpg";
    std::wstring path = L"C:\\";
    while (path.size() + name.size() < 300)
        path += L"Bilder\\";
    path += name;
    StoreSettings(registry, {path});
    SettingsDialog dialog;
    HWND list = dialog.List();
    InProcess program(dialog.form);
    ASSERT_EQ(dialog.Items(), Texts{path});
    const std::optional<LONG_PTR> width = program.Ask(list, in_process::Request::ListItemWidth, 0);
    RECT client{};
    GetClientRect(list, &client);
    ASSERT_TRUE(width && *width > client.right)
        << "the entry is " << testing::PrintToString(width) << " pixels wide, the list " << client.right;

    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) << "no horizontal scroll bar";
    const LRESULT extent = SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    EXPECT_GE(extent, *width) << "LB_GETHORIZONTALEXTENT";
    SendMessageW(list, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
    EXPECT_THAT(program.Ask(list, in_process::Request::HorizontalScrollEnd), testing::Optional(testing::Ge(extent)))
        << "position plus page after scrolling to the right end";
}
