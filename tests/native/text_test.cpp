/*
 * Checks the text helpers of base: reading integers, upper-casing, file extensions, full stops,
 * access keys, splitting a command line and formatting. Most tests walk a table of inputs and
 * print the input when a row fails. The tests share no state, so they can run in any order.
 */
#include "base/error.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToInt, AcceptsDecimalAndHexForms)
{
    struct Row {
        const wchar_t* text;
        std::int32_t value;
    };
    // Hex digits fill the 32 bits as they stand, so $FFFFFFFF reads as -1, while decimal input
    // must lie in the signed range. The smallest value is written as -2147483647 - 1 because
    // 2147483648 does not fit an int. Leading zeros do not mean octal.
    const Row rows[] = {
        {L"0", 0},
        {L"123", 123},
        {L"  42", 42},
        {L"+7", 7},
        {L"-7", -7},
        {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"$1c8", 456},
        {L"$1C8", 456},
        {L"x1C8", 456},
        {L"X1c8", 456},
        {L"0x1C8", 456},
        {L"0X1c8", 456},
        {L"$FFFFFFFF", -1},
        {L"0x80000000", -2147483647 - 1},
        {L"  $10", 16},
        {L"007", 7},
    };
    for (const Row& row : rows) {
        auto got = base::TryStrToInt(row.text);
        // The assertion ends the test on an empty result, so the dereference below is never
        // reached without a value.
        ASSERT_TRUE(got.has_value()) << "text '" << testing::PrintToString(std::wstring(row.text)) << "'";
        EXPECT_EQ(*got, row.value) << testing::PrintToString(std::wstring(row.text));
    }
}

TEST(StrToInt, RefusesEverythingElse)
{
    // Leading spaces are accepted, but not a leading tab or a trailing space. A sign may not stand
    // before a hex form, and $100000000 needs 33 bits.
    const wchar_t* rows[] = {L"",           L" ",    L"abc", L"12a", L"1 ",  L"2147483648", L"-2147483649", L"$", L"0x",
                             L"$100000000", L"-$10", L"+ 1", L"--1", L"1.5", L"\t1",        L"0x1G",        L"+", L"-"};
    for (const wchar_t* text : rows)
        EXPECT_FALSE(base::TryStrToInt(text).has_value()) << testing::PrintToString(std::wstring(text));
}

TEST(StrToInt, ConversionErrorNamesTheText)
{
    try {
        base::StrToInt(L"ABC");
        // FAIL returns from the test, so a call that raises nothing cannot pass unnoticed.
        FAIL() << "no error raised";
    } catch (const base::Error& e) {
        EXPECT_EQ(e.ClassName(), L"EConvertError");
        EXPECT_EQ(e.Message(), L"'ABC' ist kein g\u00fcltiger Integerwert");
        EXPECT_NE(e.Address(), nullptr);
    }
}

TEST(Text, UpperCaseTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(base::UpperCase(L"azAZ09/:-\u00e4\u00df"), L"AZAZ09/:-\u00e4\u00df");
}

TEST(Text, ExtractFileExt)
{
    struct Row {
        const wchar_t* path;
        const wchar_t* ext;
    };
    // A dot counts only after the last backslash or colon: "C:\a.b\c" has no extension. The last
    // dot wins, and the result includes it, even when nothing follows.
    const Row rows[] = {
        {L"C:\\a\\b.jpg", L".jpg"},
        {L"C:\\a.b\\c", L""},
        {L"C:\\a\\b.tar.gz", L".gz"},
        {L"pic.", L"."},
        {L"C:x", L""},
        {L"C:.jpg", L".jpg"},
        {L"", L""},
        {L"noext", L""},
        {L"d:\\x.y\\z.BMP", L".BMP"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(base::ExtractFileExt(row.path), row.ext) << testing::PrintToString(std::wstring(row.path));
}

TEST(Text, FullStopRule)
{
    EXPECT_EQ(base::WithFullStop(L"Fehler"), L"Fehler.");
    EXPECT_EQ(base::WithFullStop(L"Fehler."), L"Fehler.");
    EXPECT_EQ(base::WithFullStop(L"Fehler!"), L"Fehler!");  // "!" sorts before "."
    // The closing bracket sorts before "." as well, so nothing is added; letters and digits sort
    // after it and get the full stop.
    EXPECT_EQ(base::WithFullStop(L"(.gif)"), L"(.gif)");
    EXPECT_EQ(base::WithFullStop(L"Wert 5"), L"Wert 5.");
    EXPECT_EQ(base::WithFullStop(L""), L"");
}

TEST(Text, AccessKeyMarks)
{
    struct Row {
        const wchar_t* caption;
        std::optional<wchar_t> key;
        const wchar_t* reads;
    };
    // A doubled "&" stands for a literal one and marks no key, so "A&&B &C" has the key C and
    // reads "A&B C". A single "&" at the end has no character to mark and stays in the text.
    for (const Row& row : {
             Row{L"Hinzu&fügen", L'f', L"Hinzufügen"},
             Row{L"&Info", L'I', L"Info"},
             Row{L"Nach &oben", L'o', L"Nach oben"},
             Row{L"Bild und &&Text", std::nullopt, L"Bild und &Text"},
             Row{L"A&&B &C", L'C', L"A&B C"},
             Row{L"ohne", std::nullopt, L"ohne"},
             Row{L"Ende&", std::nullopt, L"Ende&"},
             Row{L"", std::nullopt, L""},
         }) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.caption)));
        EXPECT_EQ(base::AccessKeyOf(row.caption), row.key);
        EXPECT_EQ(base::WithoutAccessKey(row.caption), row.reads);
    }
}

TEST(Text, SplitCommandLine)
{
    using Args = std::vector<std::wstring>;
    struct Row {
        const wchar_t* line;
        Args args;
    };
    // Quotes group characters and are dropped, even inside an argument: a"b c"d gives "ab cd".
    // Spaces and tabs outside them separate, and a run of them counts once. An empty pair of
    // quotes yields no argument, but a quoted space does.
    const Row rows[] = {
        {L"velanto.scr", {L"velanto.scr"}},
        {L"\"C:\\Program Files\\v.scr\" /s", {L"C:\\Program Files\\v.scr", L"/s"}},
        {L"v.scr  /c:123\t 9", {L"v.scr", L"/c:123", L"9"}},
        {L"v.scr \"\"", {L"v.scr"}},
        {L"v.scr \"\" /s", {L"v.scr", L"/s"}},
        {L"v.scr \"\"\"\"/s", {L"v.scr", L"/s"}},
        {L"v.scr \" \"", {L"v.scr", L" "}},
        {L"v.scr a\"b c\"d", {L"v.scr", L"ab cd"}},
        {L"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(base::SplitCommandLine(row.line), row.args) << testing::PrintToString(std::wstring(row.line));
}

TEST(Text, FormatWithWideStrings)
{
    EXPECT_EQ(base::Format(L"Datei %ls kann nicht ge\u00f6ffnet werden", L"C:\\x.jpg"),
              L"Datei C:\\x.jpg kann nicht ge\u00f6ffnet werden");
    EXPECT_EQ(base::Format(L"JPEG-Fehlernr. %d", 53), L"JPEG-Fehlernr. 53");
    // A text of 1000 characters must come back whole, which a result cut to a shorter buffer would
    // fail.
    std::wstring longText(1000, L'x');
    EXPECT_EQ(base::Format(L"%ls", longText.c_str()), longText);
}

}  // namespace
