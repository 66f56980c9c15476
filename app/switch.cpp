/*
 * Splits the arguments into mode text and value: "/p:123" gives "P:123" and "123", while "/p"
 * followed by "123" gives "P" and "123".
 */
#include "app/switch.h"

#include "base/text.h"

namespace app {

ParsedSwitch ParseSwitch(const std::vector<std::wstring>& args)
{
    ParsedSwitch result;
    result.text = args.empty() ? std::wstring(L"C") : base::UpperCase(args[0]);

    std::wstring& text = result.text;
    // An argument of nothing but these characters leaves the text empty, which selects no mode.
    size_t start = text.find_first_not_of(L" /-");
    text.erase(0, start == std::wstring::npos ? text.size() : start);

    if (text.size() >= 2 && text[1] == L':')
        result.value = text.substr(2);
    else if (args.size() >= 2)
        result.value = args[1];
    return result;
}

}  // namespace app
