// The settings dialog of velanto.scr (mode C), driven as a user would: what
// it shows from the registry, what it saves, the picture list, the preview
// and the window that started it.

#include "tests/e2e/settings_window.h"

#include <gmock/gmock.h>

using namespace e2e;
using namespace e2e::settings;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using Texts = std::vector<std::wstring>;

namespace {

// The cast wraps modulo 2^32, so a negative setting keeps its bit pattern in the registry: -200
// becomes 4294967096. Tests use it for writing and for the expected value, so both sides wrap
// alike.
DWORD Dword(int value)
{
    return static_cast<DWORD>(value);
}

// Gives the list for wait messages, count first, so that an empty list still reads as "0
// entries:".
std::string Describe(const Texts& items)
{
    std::string text = std::to_string(items.size()) + " entries:";
    for (const std::wstring& item : items)
        text += " " + Narrow(item);
    return text;
}

// Presses `button` and waits until the list holds `items`.
void PressUntil(SettingsDialog& dialog, HWND button, const Texts& items, const Where& where = Where::current())
{
    // `where` defaults to the place of the caller and is handed on, so a failure can be reported
    // at the test step and not in here.
    dialog.Press(button, where);
    WaitFor(
        "the list holding " + Describe(items), [&] { return dialog.Items() == items; }, kPatience,
        [&] { return Describe(dialog.Items()); }, where);
}

// Presses `button` and shows that the list stays as it is.
void PressWithoutChange(SettingsDialog& dialog, HWND button, const Where& where = Where::current())
{
    // Has to be read before the press, as it is what every later reading is compared with.
    const Texts before = dialog.Items();
    dialog.Press(button, where);
    // A change is looked for during 300 ms only, so this suits buttons whose effect on the list
    // comes at once.
    ExpectNothingFor(
        300ms, "the list changes", [&] { return dialog.Items() != before; }, where);
}

}  // namespace

TEST(SettingsDialog, WithoutSettingsShowsTheDefaultsAndSavesThemAtOnce)
{
    // Stands before the dialog in each test: the dialog reads the registry on starting, and locals
    // are destroyed in reverse order, so the dialog goes first.
    RegistryScope registry;
    SettingsDialog dialog;
    EXPECT_EQ(TextOf(dialog.form), L"VELNTO-SAVER - EINSTELLUNGEN");
    EXPECT_THAT(dialog.Items(), testing::IsEmpty());
    EXPECT_TRUE(dialog.Checked(L"wie in Liste"));
    EXPECT_FALSE(dialog.Checked(L"zufällig"));
    // The number fields come in the order tile width, tile height, interval, pause; the registry
    // values read below confirm it.
    EXPECT_THAT(dialog.NumberTexts(), ElementsAre(L"32", L"32", L"1000", L"1500"));

    EXPECT_EQ(dialog.Apply(), 0u);
    // Exactly these six names: with an empty list no Image0 or later entry may be written. The
    // name is spelled "Imagecount" here and read as "ImageCount" below, which works because
    // registry value names ignore case.
    EXPECT_THAT(registry.ValueNames(),
                UnorderedElementsAre(L"Imagecount", L"PlayOrder", L"TileWidth", L"TileHeight", L"Interval", L"Pause"));
    EXPECT_EQ(registry.ReadDword(L"ImageCount"), 0u);
    EXPECT_EQ(registry.ReadDword(L"PlayOrder"), 0u);
    EXPECT_EQ(registry.ReadDword(L"TileWidth"), 32u);
    EXPECT_EQ(registry.ReadDword(L"TileHeight"), 32u);
    EXPECT_EQ(registry.ReadDword(L"Interval"), 1000u);
    EXPECT_EQ(registry.ReadDword(L"Pause"), 1500u);
}

TEST(SettingsDialog, ShowsStoredValuesLimitedAndSavesWhatItShows)
{
    // The first five numbers are stored before the start, the saved ones are expected both on
    // screen and after applying. Pause has no saved counterpart because it is expected back
    // unchanged, even when negative.
    struct Case {
        const char* label;
        int playOrder, tileWidth, tileHeight, interval, pause;
        bool random;
        int savedOrder, savedWidth, savedHeight, savedInterval;
    };
    for (const Case& c : {
             // Order 2 falls back to 0, width 3 rises to 5, height 250 drops to 100 and interval
             // 2500 to 1000, while the pause stays at -200.
             Case{"below and above the ranges, unknown order", 2, 3, 250, 2500, -200, false, 0, 5, 100, 1000},
             Case{"random order, values in range", 1, 17, 40, 300, 0, true, 1, 17, 40, 300},
         }) {
        SCOPED_TRACE(c.label);
        RegistryScope registry;
        for (auto [name, value] :
             {std::pair{L"ImageCount", 0}, std::pair{L"PlayOrder", c.playOrder}, std::pair{L"TileWidth", c.tileWidth},
              std::pair{L"TileHeight", c.tileHeight}, std::pair{L"Interval", c.interval}, std::pair{L"Pause", c.pause}})
            registry.SetDword(name, Dword(value));
        SettingsDialog dialog;
        Texts expected;
        for (int v : {c.savedWidth, c.savedHeight, c.savedInterval})
            expected.push_back(std::to_wstring(v));
        // Goes last to match the field order. It is compared as signed text, "-200", although the
        // registry holds the wrapped DWORD.
        expected.push_back(std::to_wstring(c.pause));
        EXPECT_EQ(dialog.NumberTexts(), expected);
        EXPECT_EQ(dialog.Checked(L"zufällig"), c.random);
        EXPECT_EQ(dialog.Checked(L"wie in Liste"), !c.random);

        EXPECT_EQ(dialog.Apply(), 0u);
        EXPECT_EQ(registry.ReadDword(L"PlayOrder"), Dword(c.savedOrder));
        EXPECT_EQ(registry.ReadDword(L"TileWidth"), Dword(c.savedWidth));
        EXPECT_EQ(registry.ReadDword(L"TileHeight"), Dword(c.savedHeight));
        EXPECT_EQ(registry.ReadDword(L"Interval"), Dword(c.savedInterval));
        EXPECT_EQ(registry.ReadDword(L"Pause"), Dword(c.pause));
    }
}

// A stored value that cannot be read is reported before the dialog shows,
// and the dialog shows what was read before it: after a number nothing (the
// order, the list and the number fields as designed), after a path the order
// and the paths before it, the number fields still as designed.
TEST(SettingsDialog, AValueThatCannotBeReadLeavesWhatFollowsItAsDesigned)
{
    struct Case {
        const char* label;
        const wchar_t* broken;
        const wchar_t* box;
        Texts items;
        bool random;
    };
    // The stored order is 1 (random) in both cases. With the broken number the dialog still shows
    // list order and no pictures; with the broken path it shows random order and only Image0, as
    // Image1 stops the reading before Image2.
    for (const Case& c : {
             Case{"a number", L"Interval", L"Konnte Daten f\u00fcr 'Interval' nicht holen.", {}, false},
             Case{"a path", L"Image1", L"Ung\u00fcltiger Datentyp f\u00fcr 'Image1'", {L"C:\\a.jpg"}, true},
         }) {
        SCOPED_TRACE(c.label);
        RegistryScope registry;
        for (auto [name, value] : {std::pair{L"ImageCount", 3}, std::pair{L"PlayOrder", 1}, std::pair{L"TileWidth", 17},
                                   std::pair{L"TileHeight", 40}, std::pair{L"Interval", 300}, std::pair{L"Pause", 700}})
            registry.SetDword(name, Dword(value));
        registry.SetString(L"Image0", L"C:\\a.jpg");
        registry.SetString(L"Image1", L"C:\\b.jpg");
        registry.SetString(L"Image2", L"C:\\c.jpg");
        // As UTF-16 the four characters take at least 8 bytes, where a DWORD has room for 4.
        if (std::wstring_view(c.broken) == L"Interval")
            registry.SetString(c.broken, L"1000");  // text where a number belongs, too long for one
        else
            registry.SetDword(c.broken, 7);  // a number where a path belongs

        // The message box comes up before the dialog does, so it is answered in a callback while
        // the dialog object is still being constructed.
        SettingsDialog dialog(L"/c", [&](SaverProcess& process) {
            MessageBoxWindow box = process.WaitForMessageBox(L"Velanto-Saver");
            EXPECT_EQ(Narrow(box.Text()), Narrow(c.box));
            box.PressOk();
        });
        EXPECT_EQ(dialog.Items(), c.items);
        EXPECT_EQ(dialog.Checked(L"zufällig"), c.random);
        EXPECT_EQ(dialog.Checked(L"wie in Liste"), !c.random);
        // The same in both cases: even the stored width 17 and height 40, which can be read, do
        // not reach the fields.
        EXPECT_THAT(dialog.NumberTexts(), ElementsAre(L"5", L"5", L"1", L"0"));
    }
}

TEST(SettingsDialog, TypedValuesAreLimitedOnLeavingAndTakenAsTypedOnEnter)
{
    RegistryScope registry;
    SettingsDialog dialog;
    HWND interval = dialog.NumberFields().at(2);
    HWND pause = dialog.NumberFields().at(3);
    HWND width = dialog.NumberFields().at(0);
    // A click into the field; once more if the first one only brought the
    // dialog to the front.
    auto clickInto = [&](HWND field) {
        // Does nothing if the field already has the focus. Otherwise it clicks up to three times
        // and gives the focus 500 ms to arrive after each click.
        for (int attempt = 0; attempt < 3 && FocusIn(dialog.form) != field; ++attempt) {
            RECT r = DescribeWindow(field).rect;
            Click(r.left + 10, (r.top + r.bottom) / 2);
            WaitUntil([&] { return FocusIn(dialog.form) == field; }, 500ms);
        }
        ASSERT_EQ(FocusIn(dialog.form), field);
    };
    // The width field is left for the pause field: limited.
    clickInto(width);
    // WM_SETTEXT changes the text without moving the focus, so the value stays at 999 until the
    // next click takes the focus away.
    SendMessageW(width, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"999"));
    clickInto(pause);
    EXPECT_EQ(TextOf(width), L"100");
    // The interval field still has the focus when Enter is pressed: as typed.
    clickInto(interval);
    // 5000 is above the 1000 that a stored interval is cut to, so the saved value tells whether
    // the limit was applied.
    SendMessageW(interval, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"5000"));
    // No other field may be clicked between setting the text and this key, or the interval would
    // lose the focus and be limited like the width.
    PressKey(VK_RETURN);
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
    EXPECT_EQ(registry.ReadDword(L"TileWidth"), 100u);
    EXPECT_EQ(registry.ReadDword(L"Interval"), 5000u);
}

TEST(SettingsDialog, EditsTheListOfUpToFivePicturesAndSavesItInOrder)
{
    RegistryScope registry;
    TempFolder folder;
    std::wstring a = folder.File(L"a.bmp"), b = folder.File(L"b.bmp"), c = folder.File(L"c.bmp");
    // The files have to be real pictures: an entry that cannot be loaded brings up a message box,
    // which would stand in the way of the steps below.
    for (const auto& path : {a, b, c})
        WriteBmp(path, 8, 8, Rgb{200, 10, 10});
    // An earlier, longer list: the entries past the new count stay.
    registry.SetDword(L"ImageCount", 5);
    // Stores a, a, a, a, old.bmp. The last one differs so that it can be recognised in Image4 at
    // the end.
    for (int k = 0; k < 5; ++k)
        registry.SetString(L"Image" + std::to_wstring(k), k == 4 ? folder.File(L"old.bmp") : a);
    WriteBmp(folder.File(L"old.bmp"), 8, 8, Rgb{10, 10, 200});
    for (const wchar_t* name : {L"PlayOrder", L"TileWidth", L"TileHeight", L"Interval", L"Pause"})
        registry.SetDword(name, 10);

    SettingsDialog dialog;
    EXPECT_EQ(dialog.Items().size(), 5u);
    for (int k = 0; k < 5; ++k) {
        // Selected anew in each round, because removing an entry leaves nothing selected. The
        // expected list is the current one without its first entry; since it gets shorter each
        // time, the equal paths cannot be mistaken for a finished step.
        dialog.Select(0);
        Texts rest = dialog.Items();
        rest.erase(rest.begin());
        PressUntil(dialog, dialog.Button(L"Entfernen"), rest);
    }
    ASSERT_THAT(dialog.Items(), testing::IsEmpty());
    PressWithoutChange(dialog, dialog.Button(L"Entfernen"));  // nothing selected

    for (const auto& path : {a, b, c, a})
        dialog.Add(path);
    EXPECT_THAT(dialog.Items(), ElementsAre(a, b, c, a)) << "duplicates are kept";
    EXPECT_EQ(dialog.Selected(), 3) << "the new entry is selected";

    // Relies on Add having selected the new last entry; with no selection the button would have
    // nothing to move.
    PressWithoutChange(dialog, dialog.DownButton());  // on the last
    // Entry 1 is b. Up gives b, a, c, a; the two Down presses, without selecting again, bring it
    // back to index 1 and then on to index 2.
    dialog.Select(1);
    PressUntil(dialog, dialog.UpButton(), {b, a, c, a});
    EXPECT_EQ(dialog.Selected(), 0) << "the moved entry stays selected";
    PressWithoutChange(dialog, dialog.UpButton());  // on the first
    PressUntil(dialog, dialog.DownButton(), {a, b, c, a});
    PressUntil(dialog, dialog.DownButton(), {a, c, b, a});
    EXPECT_EQ(dialog.Selected(), 2);

    // The fifth entry, which fills the list: a, c, b, a, c.
    dialog.Add(c);
    EXPECT_EQ(dialog.Items().size(), 5u);
    // Pressed directly and not through Add, since a full list answers with a message box where a
    // file dialog would otherwise open.
    dialog.Press(dialog.Button(L"Hinzufügen"));
    MessageBoxWindow refused = dialog.process.WaitForMessageBox(L"Velanto-Saver");
    EXPECT_EQ(refused.Text(), L"Maximal 5 Einträge sind erlaubt!");
    // Checked while the box is still open, so a file dialog behind it would be found too.
    EXPECT_FALSE(dialog.process.FindTopWindow(ByTitle(L"Bilddateien hinzufügen"))) << "no file dialog";
    refused.PressOk();
    EXPECT_THAT(dialog.Items(), ElementsAre(a, c, b, a, c));

    // Entry 1 is now the first c; the c at the end has to survive, which shows that removal goes
    // by position and not by path.
    dialog.Select(1);
    PressUntil(dialog, dialog.Button(L"Entfernen"), {a, b, a, c});
    EXPECT_EQ(dialog.Selected(), -1);

    EXPECT_EQ(dialog.Apply(), 0u);
    EXPECT_EQ(registry.ReadDword(L"ImageCount"), 4u);
    EXPECT_EQ(registry.ReadString(L"Image0"), a);
    EXPECT_EQ(registry.ReadString(L"Image1"), b);
    EXPECT_EQ(registry.ReadString(L"Image2"), a);
    EXPECT_EQ(registry.ReadString(L"Image3"), c);
    // The count of 4 is what ends the list; Image4 still holds the path stored at the start of the
    // test.
    EXPECT_EQ(registry.ReadString(L"Image4"), folder.File(L"old.bmp")) << "an older entry past the count stays";
}

//--- Preview
//---------------------------------------------------------------------

namespace {

// Four different colours, so that a picture drawn mirrored or upside down does not pass for a
// correct one.
const Quadrants kColours{Rgb{220, 30, 30}, Rgb{30, 200, 30}, Rgb{30, 30, 220}, Rgb{230, 210, 20}};

// A pixel of the preview and the colour it should show.
struct Probe {
    POINT at;
    Rgb colour;
};
// Lists every probe with its actual and its expected colour, whether or not it matches, for the
// message of a wait that ran out.
std::string Describe(const Capture& shot, const std::vector<Probe>& probes)
{
    std::string text;
    for (const Probe& p : probes)
        text += " (" + std::to_string(p.at.x) + "," + std::to_string(p.at.y) + ") is " +
                ToString(shot.At(p.at.x, p.at.y)) + ", not " + ToString(p.colour) + ";";
    return text;
}

// The preview, 265 x 161 at 96 dpi, as it is on the screen once each probe
// shows its colour.
Capture PreviewShot(const SettingsDialog& dialog, const std::vector<Probe>& probes,
                    const Where& where = Where::current())
{
    // Filled anew by each poll. The failure text and the return both read it, so they depend on
    // the condition having run at least once. The caller gets the very capture in which the probes
    // matched, not a later one.
    std::optional<Capture> shot;
    WaitFor(
        "the preview showing the colours expected",
        [&] {
            shot = Capture::Window(dialog.Preview());
            return std::all_of(probes.begin(), probes.end(),
                               [&](const Probe& p) { return shot->At(p.at.x, p.at.y) == p.colour; });
        },
        kPatience, [&] { return "it shows" + Describe(*shot, probes); }, where);
    return *shot;
}

Rgb ButtonFace()
{
    // Asked for on each call, so the tests follow the system colours in use and need no fixed
    // grey.
    COLORREF c = GetSysColor(COLOR_BTNFACE);
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// The empty preview: its centre in the dialog's colour.
std::vector<Probe> Empty()
{
    // 265 / 2 = 132 and 161 / 2 = 80. Each picture rectangle used in these tests covers this
    // point, so the button colour here means that no picture is left.
    return {{{132, 80}, ButtonFace()}};
}

// A picture placed at `r`: the middle of its top-left quadrant, and left of
// it, where there is room, the dialog's colour (what a picture shown before
// covers there tells them apart).
std::vector<Probe> PictureAt(const RECT& r)
{
    // The middle of the quadrant lies a quarter of the way in: for {5, 17, 260, 144} it is (68,
    // 48), and for {5, -47, 260, 208} it is (68, 16). The latter is one row above the wide
    // picture, so a wide picture still on screen does not match.
    std::vector<Probe> probes{
        {{std::max<LONG>(0, (3 * r.left + r.right) / 4), std::max<LONG>(0, (3 * r.top + r.bottom) / 4)},
         kColours.topLeft}};
    // For the tall picture, left 69, this is (66, 80), which the square one shown before it
    // covers. Without this probe the wait could end on the old picture.
    if (r.left >= 3) probes.push_back({{r.left - 3, 80}, ButtonFace()});
    return probes;
}

// The picture's four quadrants fill `r` (preview coordinates, cut to the
// preview), with the 2 pixels along the quadrant borders left out; the
// preview around `r` shows the dialog's colour.
void ExpectPictureIn(const Capture& shot, RECT r)
{
    // Taken from the whole rectangle before any cutting, so the borders are those of the picture
    // itself. For {5, 17, 260, 144} they are 132 and 80, and the top-left area ends at 130 and 78.
    int midX = r.left + (r.right - r.left) / 2, midY = r.top + (r.bottom - r.top) / 2;
    auto cut = [&](RECT a) {
        a.left = std::max<LONG>(a.left, 0);
        a.top = std::max<LONG>(a.top, 0);
        a.right = std::min<LONG>(a.right, shot.Width());
        a.bottom = std::min<LONG>(a.bottom, shot.Height());
        return a;
    };
    EXPECT_TRUE(AreaHasColour(shot, cut({r.left, r.top, midX - 2, midY - 2}), kColours.topLeft));
    EXPECT_TRUE(AreaHasColour(shot, cut({midX + 2, r.top, r.right, midY - 2}), kColours.topRight));
    EXPECT_TRUE(AreaHasColour(shot, cut({r.left, midY + 2, midX - 2, r.bottom}), kColours.bottomLeft));
    EXPECT_TRUE(AreaHasColour(shot, cut({midX + 2, midY + 2, r.right, r.bottom}), kColours.bottomRight));
    auto outside = [&](RECT a) {
        // Where the picture reaches past the preview there is no strip to check: with top -47 and
        // bottom 208 the strips above and below come out reversed and are skipped.
        if (a.right > a.left && a.bottom > a.top) {
            EXPECT_TRUE(AreaHasColour(shot, cut(a), ButtonFace()));
        }
    };
    outside({0, 0, r.left, shot.Height()});
    outside({r.right, 0, shot.Width(), shot.Height()});
    outside({0, 0, shot.Width(), r.top});
    outside({0, r.bottom, shot.Width(), shot.Height()});
}

}  // namespace

TEST(SettingsDialog, PreviewDrawsWideSquareAndTallPicturesCentredWithTheirProportions)
{
    RegistryScope registry;
    TempFolder folder;
    struct Case {
        const wchar_t* name;
        int width, height;
        RECT expected;  // left, top, right, bottom in the preview
    };
    // The longer side becomes 255 pixels and the rest is centred. For 200 x 100 the height is 127,
    // left is (265 - 255) / 2 = 5 and top is (161 - 127) / 2 = 17. For the square, top is (161 -
    // 255) / 2 = -47, so it is cut above and below.
    const Case cases[] = {
        {L"wide.bmp", 200, 100, {5, 17, 260, 144}},     // 255 x 127
        {L"square.bmp", 120, 120, {5, -47, 260, 208}},  // 255 x 255
        {L"tall.bmp", 100, 200, {69, -47, 196, 208}},   // 127 x 255
    };
    SettingsDialog dialog;
    // Can only be asked once the dialog is open, as the value belongs to its window.
    if (GetDpiForWindow(dialog.form) != 96) GTEST_SKIP() << "the rectangles are those of 96 dpi";
    EXPECT_TRUE(AreaHasColour(PreviewShot(dialog, Empty()), Rect(0, 0, 265, 161), ButtonFace())) << "empty at start";
    for (const Case& c : cases) {
        WriteBmp(folder.File(c.name), c.width, c.height, kColours);
        dialog.Add(folder.File(c.name));
    }
    // The order matters to the probes: each picture is told apart from the one shown just before
    // it, starting from the tall one that the last Add left selected.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(Narrow(cases[i].name));
        dialog.Select(i);
        Capture shot = PreviewShot(dialog, PictureAt(cases[i].expected));
        ASSERT_EQ(shot.Width(), 265);
        ASSERT_EQ(shot.Height(), 161);
        ExpectPictureIn(shot, cases[i].expected);
    }
    // Removes the tall picture, which the last round left selected.
    dialog.Press(dialog.Button(L"Entfernen"));
    EXPECT_TRUE(AreaHasColour(PreviewShot(dialog, Empty()), Rect(0, 0, 265, 161), ButtonFace()))
        << "cleared after removing";
}

TEST(SettingsDialog, APictureThatCannotBeLoadedIsReportedAndItsEntryKept)
{
    RegistryScope registry;
    TempFolder folder;
    std::wstring good = folder.File(L"good.bmp");
    WriteBmp(good, 200, 100, kColours);
    std::wstring damaged = folder.File(L"damaged.jpg");
    {
        // A file that exists and has a picture's extension but no picture content, so that loading
        // fails later than it does for the missing one.
        std::FILE* file = _wfopen(damaged.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        std::fputs("no JPEG at all", file);
        std::fclose(file);
    }
    std::wstring missing = folder.File(L"missing.bmp");

    SettingsDialog dialog;
    dialog.Add(good);
    const std::vector<Probe> good200x100 = PictureAt({5, 17, 260, 144});  // as in the test above
    // The reference for both rounds, taken once the good picture is fully identified by its
    // probes.
    Capture before = PreviewShot(dialog, good200x100);
    for (const auto& path : {missing, damaged}) {
        SCOPED_TRACE(Narrow(path));
        // The steps of adding are done by hand here, because an error box follows the file dialog
        // and has to be answered before the list is looked at.
        dialog.Press(dialog.Button(L"Hinzufügen"));
        HWND open = dialog.process.WaitForWindow(ByTitle(L"Bilddateien hinzufügen").Visible());
        // The path goes to control 0x47C if the dialog has one, otherwise to 0x480.
        SendMessageW(GetDlgItem(open, 0x47C) ? GetDlgItem(open, 0x47C) : GetDlgItem(open, 0x480), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(path.c_str()));
        Post(GetDlgItem(open, IDOK), BM_CLICK);
        MessageBoxWindow error = dialog.process.WaitForMessageBox(L"Velanto-Saver");
        EXPECT_FALSE(error.Text().empty());
        error.PressOk();
        EXPECT_EQ(dialog.Items().back(), path);
        EXPECT_EQ(dialog.Selected(), static_cast<int>(dialog.Items().size()) - 1);
        // The failed entry is selected, yet the preview must still equal the capture taken before,
        // pixel for pixel.
        EXPECT_TRUE(AreasMatch(PreviewShot(dialog, good200x100), before, Rect(0, 0, 265, 161))) << "the preview stays";
    }
    EXPECT_THAT(dialog.Items(), ElementsAre(good, missing, damaged));
}

//--- Owner and parent
//----------------------------------------------------------------

namespace {

// A host window of this process with a child, as the display settings
// hand the dialog a page inside their own window.
struct Host {
    Host()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VelantoTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        // For a second Host in the same process this call fails because the class exists already;
        // the windows are then created from the earlier registration.
        RegisterClassW(&wc);
        top = CreateWindowExW(0, wc.lpszClassName, L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                              nullptr, wc.hInstance, nullptr);
        page = CreateWindowExW(0, wc.lpszClassName, L"Page", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, nullptr,
                               wc.hInstance, nullptr);
        SetForegroundWindow(top);
        WaitUntil([&] { return GetForegroundWindow() == top; }, kPatience);
    }
    // Destroying the top window destroys its child page as well. Windows allows this only on the
    // thread that created them.
    ~Host() { DestroyWindow(top); }
    HWND top = nullptr;
    HWND page = nullptr;
};

// The handle as decimal text, the form the command line takes: 0x1A2B4 becomes "107188".
std::wstring Number(HWND window)
{
    return std::to_wstring(static_cast<long long>(reinterpret_cast<intptr_t>(window)));
}

}  // namespace

TEST(SettingsDialog, TheParentOfTheHostWindowIsDisabledWhileOpenThenEnabledAndRaised)
{
    RegistryScope registry;
    Host host;
    // Both spellings, with a colon and with a space, have to work. The host is shared, so the
    // second round also starts from a window that the first one has enabled again.
    for (const std::wstring& arguments : {L"/c:" + Number(host.page), L"/c " + Number(host.page)}) {
        SCOPED_TRACE(Narrow(arguments));
        SettingsDialog dialog(arguments);
        // The handle passed is that of the page, but the window disabled is its parent.
        EXPECT_FALSE(IsWindowEnabled(host.top));
        EXPECT_TRUE(IsWindowEnabled(host.page)) << "the page itself is not touched";
        EXPECT_EQ(GetWindow(dialog.form, GW_OWNER), host.top) << "owned by the host";
        Post(dialog.form, WM_CLOSE);
        EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
        EXPECT_TRUE(IsWindowEnabled(host.top));
        // The change of foreground window may come a little after the process has ended, hence the
        // wait.
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == host.top; }, 2s))
            << "in front: " << testing::PrintToString(DescribeWindow(GetForegroundWindow()));
    }
}

TEST(SettingsDialog, WithHandleZeroNoWindowIsTouched)
{
    RegistryScope registry;
    // Its handle is not passed on; it is there to show that a zero handle leaves other windows
    // alone.
    Host host;
    SettingsDialog dialog(L"/c:0");
    EXPECT_TRUE(IsWindowEnabled(host.top));
    EXPECT_TRUE(IsWindowEnabled(host.page));
    EXPECT_NE(GetWindow(dialog.form, GW_OWNER), host.top);
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
    EXPECT_TRUE(IsWindowEnabled(host.top));
}

TEST(SettingsDialog, AHandleThatIsNoNumberEndsWithTheLastResortBox)
{
    RegistryScope registry;
    // Started without SettingsDialog, as no dialog is expected to appear.
    SaverProcess saver(L"/c:abc");
    MessageBoxWindow box = saver.WaitForMessageBox(L"Anwendungsfehler");
    // The argument is given as "abc" and comes back as 'ABC', so the message shows it in capitals.
    EXPECT_THAT(Narrow(box.Text()), testing::HasSubstr("'ABC' ist kein gültiger Integerwert."));
    box.PressOk();
    EXPECT_EQ(saver.WaitExit(5s), 1u);
    // Looks at windows created, not only shown, so a form that was made and kept hidden would
    // count as well.
    EXPECT_THAT(saver.WindowsCreated(),
                testing::Not(testing::Contains(testing::Field(&WindowInfo::className, std::wstring(L"TForm2")))));
}

TEST(SettingsDialog, ASecondStartBringsTheRunningDialogForward)
{
    RegistryScope registry;
    SettingsDialog first;
    // The first dialog must be open by now; the second process is expected to end by itself with
    // code 0 and without showing a window.
    SaverProcess second(L"/c");
    EXPECT_EQ(second.WaitExit(5s), 0u);
    EXPECT_THAT(second.WindowsShown(), testing::IsEmpty());
    Post(first.form, WM_CLOSE);
    EXPECT_EQ(first.process.WaitExit(5s), 0u);
}

//--- Saving fails
//----------------------------------------------------------------------

// The dialog closes first, giving the host's window back, and the error
// reaches the error box on the way out; the program ends once it is closed.
TEST(SettingsDialog, ASettingsKeyThatCannotBeCreatedIsReportedOnceTheDialogHasClosed)
{
    RegistryScope registry;
    // A volatile "Velanto" key cannot hold the lasting key of the settings.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velanto");
    HKEY velanto = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velanto", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &velanto, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(velanto);
    // Runs on every way out, also when an ASSERT returns early. Being declared after `registry`,
    // it removes the volatile key before that scope ends.
    struct Cleanup {
        ~Cleanup() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velanto"); }
    } cleanup;

    Host host;
    SettingsDialog dialog(L"/c:" + Number(host.page));
    // Without this the later check that the host is enabled again would prove nothing, so the test
    // stops here if it fails.
    ASSERT_FALSE(IsWindowEnabled(host.top));
    // Only pressed, since the message box has to be examined and closed before the process can
    // end.
    dialog.Press(dialog.Button(L"Einstellungen übernehmen"));
    MessageBoxWindow box = dialog.process.WaitForMessageBox(L"Velanto-Saver");
    EXPECT_EQ(box.Text(),
              L"Konnte Schlüssel 'Software\\Velanto\\Screensaver' "
              L"nicht öffnen oder anlegen.");
    EXPECT_FALSE(IsWindowVisible(dialog.form)) << "the dialog is still open while the box shows";
    EXPECT_TRUE(IsWindowEnabled(host.top)) << "the host's window is still disabled while the box shows";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box.Hwnd(); }, kPatience))
        << "in front: " << testing::PrintToString(DescribeWindow(GetForegroundWindow()));
    ASSERT_TRUE(ExpectNothingFor(300ms, "the box closes by itself", [&] { return !IsWindowVisible(box.Hwnd()); }));
    EXPECT_TRUE(dialog.process.Running()) << "the program ended with the box open";

    box.PressOk();
    // The exit code is 0 although nothing was saved; the box is the only sign of the failure.
    EXPECT_EQ(dialog.process.WaitExit(5s), 0u);
    EXPECT_TRUE(IsWindowEnabled(host.top));
}
