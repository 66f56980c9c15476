/*
 * Runs ParseSwitch over a table of argument lists and compares both strings it returns with the
 * expected ones. Each row is a test of its own, so one wrong row does not hide the others. An
 * empty list must give the switch C, the same text as "/c".
 */
#include "app/switch.h"

#include <gtest/gtest.h>

namespace {

using namespace app;

// The label only goes into failure messages; args holds the arguments alone, without a program
// name.
struct SwitchCase {
    const char* label;
    std::vector<std::wstring> args;
    std::wstring text;
    std::wstring value;
};

class SwitchTable : public testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTable, GivesTextAndValue)
{
    const SwitchCase& c = GetParam();
    ParsedSwitch got = ParseSwitch(c.args);
    EXPECT_EQ(got.text, c.text) << c.label;
    EXPECT_EQ(got.value, c.value) << c.label;
}

// A value after a colon counts only behind a one-character switch: "/c:5" with "9" gives 5, but
// "/sx:7" with "9" gives 9. It is upper-cased with the text, while a value from the second
// argument keeps its case. Tests are named by index, as GoogleTest names allow no spaces or
// slashes like those in the labels.
INSTANTIATE_TEST_SUITE_P(
    Examples, SwitchTable,
    testing::Values(
        SwitchCase{"none", {}, L"C", L""}, SwitchCase{"/s", {L"/s"}, L"S", L""}, SwitchCase{"-S", {L"-S"}, L"S", L""},
        SwitchCase{"s", {L"s"}, L"S", L""}, SwitchCase{"//-s", {L"//-s"}, L"S", L""},
        SwitchCase{"/s 123", {L"/s", L"123"}, L"S", L"123"}, SwitchCase{"/c:123", {L"/c:123"}, L"C:123", L"123"},
        SwitchCase{"/c 123", {L"/c", L"123"}, L"C", L"123"}, SwitchCase{"/c:", {L"/c:"}, L"C:", L""},
        SwitchCase{"/c:$1c8", {L"/c:$1c8"}, L"C:$1C8", L"$1C8"}, SwitchCase{"/c:abc", {L"/c:abc"}, L"C:ABC", L"ABC"},
        SwitchCase{"/c abc keeps case", {L"/c", L"abc"}, L"C", L"abc"},
        SwitchCase{"/p 123", {L"/p", L"123"}, L"P", L"123"}, SwitchCase{"/l:123", {L"/l:123"}, L"L:123", L"123"},
        SwitchCase{"/p", {L"/p"}, L"P", L""}, SwitchCase{"/a 123", {L"/a", L"123"}, L"A", L"123"},
        SwitchCase{"/a:123", {L"/a:123"}, L"A:123", L"123"}, SwitchCase{"/sx:7 9", {L"/sx:7", L"9"}, L"SX:7", L"9"},
        SwitchCase{"/x", {L"/x"}, L"X", L""}, SwitchCase{"/1", {L"/1"}, L"1", L""},
        SwitchCase{"colon form ignores 2nd", {L"/c:5", L"9"}, L"C:5", L"5"},
        SwitchCase{"3rd argument ignored", {L"/c", L"5", L"9"}, L"C", L"5"},
        SwitchCase{"only separators", {L"/-/"}, L"", L""},
        SwitchCase{"inner separators stay", {L"/s-/x"}, L"S-/X", L""},
        SwitchCase{"non-ASCII not upper-cased", {L"/\u00e4"}, L"\u00e4", L""}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
