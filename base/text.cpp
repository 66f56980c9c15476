/*
 * Reads and rewrites text one character at a time with fixed ASCII comparisons, so the results do
 * not depend on a locale. TryStrToInt chooses the number base from the prefix and passes the rest
 * to ParseHex or ParseDecimal; StrToInt builds on it and turns a missing value into a raised
 * error. The other functions stand alone: no state is shared, and returned strings are copies that
 * may outlive the text passed in.
 */
#include "base/text.h"

#include "base/error.h"

namespace base {

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseHex(std::wstring_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (wchar_t c : digits) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        // Checked after each digit, so the next multiplication by 16 cannot overflow 64 bits
        // however long the text is; leading zeros do no harm.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // The bits are kept and the top one becomes the sign: "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(std::wstring_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        negative = text[0] == L'-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + (c - L'0');
        // Lets through one more than the positive maximum, because "-2147483648" is valid; the
        // check after the sign is applied turns away "2147483648".
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::wstring_view text)
{
    while (!text.empty() && text.front() == L' ')
        text.remove_prefix(1);
    // A matching prefix is final: "$" alone fails for want of digits, and "-$10" reaches
    // ParseDecimal, which fails at the "$".
    for (std::wstring_view prefix : {L"0x", L"0X", L"$", L"x", L"X"}) {
        if (text.substr(0, prefix.size()) == prefix) return ParseHex(text.substr(prefix.size()));
    }
    return ParseDecimal(text);
}

std::int32_t StrToInt(std::wstring_view text)
{
    if (auto value = TryStrToInt(text)) return *value;
    Raise(Error(L"'" + std::wstring(text) + L"' ist kein g\u00fcltiger Integerwert", L"EConvertError"));
}

std::wstring UpperCase(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return out;
}

std::wstring ExtractFileExt(std::wstring_view path)
{
    // Whichever of the three comes last decides: in "a.b\c" it is the backslash, so there is no
    // extension.
    size_t pos = path.find_last_of(L".\\:");
    if (pos == std::wstring_view::npos || path[pos] != L'.') return {};
    return std::wstring(path.substr(pos));
}

std::wstring ExtractFileName(std::wstring_view path)
{
    size_t pos = path.find_last_of(L"\\/:");
    return std::wstring(pos == std::wstring_view::npos ? path : path.substr(pos + 1));
}

std::wstring WithFullStop(std::wstring_view message)
{
    std::wstring out(message);
    if (!out.empty() && out.back() > L'.') out += L'.';
    return out;
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line)
{
    std::vector<std::wstring> args;
    size_t i = 0;
    auto at = [&](size_t k) { return k < line.size() ? line[k] : L'\0'; };
    for (;;) {
        // Repeats because blanks or another empty pair may follow a skipped pair.
        for (;;) {
            while (i < line.size() && line[i] <= L' ')
                ++i;
            if (at(i) == L'"' && at(i + 1) == L'"')
                i += 2;
            else
                break;
        }
        if (i >= line.size()) break;
        std::wstring arg;
        // Quotes may open and close inside an argument: a"b c"d becomes ab cd. An unclosed quote
        // takes the rest of the line.
        while (i < line.size() && line[i] > L' ') {
            if (line[i] == L'"') {
                ++i;
                while (i < line.size() && line[i] != L'"')
                    arg += line[i++];
                if (i < line.size()) ++i;
            } else {
                arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::wstring IntToStr(std::int64_t value)
{
    return std::to_wstring(value);
}

std::optional<wchar_t> AccessKeyOf(std::wstring_view caption)
{
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != L'&') continue;
        if (caption[i + 1] != L'&') return caption[i + 1];
        // Steps over the pair's second "&", which would otherwise mark the character behind it.
        ++i;
    }
    return std::nullopt;
}

std::wstring WithoutAccessKey(std::wstring_view caption)
{
    std::wstring out;
    out.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        // "&x" reads as "x", "&&" as "&"; a lone "&" at the end stays.
        if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

}  // namespace base
