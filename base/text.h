#pragma once
// Text helpers with the exact rules the program relies on: number
// conversion, upper-casing, file extensions and command-line splitting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Leading blanks, then a decimal number with optional sign in the signed
// 32-bit range, or a hexadecimal number behind "$", "x", "X", "0x" or "0X"
// (no sign) that fits 32 bits and is taken as the bit pattern. Nothing may
// follow. Anything else, the empty text included, gives no value.
std::optional<std::int32_t> TryStrToInt(std::wstring_view text);

// As TryStrToInt; raises EConvertError "'<text>' ist kein gültiger Integerwert".
std::int32_t StrToInt(std::wstring_view text);

// Letters a to z become A to Z; every other character stays as it is.
std::wstring UpperCase(std::wstring_view text);

// The text from the last "." behind the last "\" and ":" to the end, the dot
// included; empty when there is no such dot.
std::wstring ExtractFileExt(std::wstring_view path);

// The file name without its folder.
std::wstring ExtractFileName(std::wstring_view path);

// A message as the error box shows it: a full stop is added when the last
// character sorts after ".".
std::wstring WithFullStop(std::wstring_view message);

// Splits a command line into arguments: blanks and control characters
// separate, double quotes group (and are removed), and an empty pair of
// double quotes at the start of an argument is skipped, so no argument is
// ever empty. The first entry is the program's own name.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// Decimal text of a number ("Image" + 3 gives "Image3").
std::wstring IntToStr(std::int64_t value);

// A caption's access key, as Windows marks it: the character after the first
// single "&" ("Hinzu&fügen" gives 'f'); "&&" stands for an "&" and marks
// nothing. No value when nothing is marked.
std::optional<wchar_t> AccessKeyOf(std::wstring_view caption);

// The caption as it reads: every marking "&" removed, "&&" as one "&".
std::wstring WithoutAccessKey(std::wstring_view caption);

}  // namespace base
