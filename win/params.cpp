#include "win/params.h"

#include "base/text.h"

#include <windows.h>

namespace win {

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> args = SplitCommandLine(GetCommandLineW());
    if (!args.empty()) args.erase(args.begin());
    return args;
}

std::wstring ParamStr(int index)
{
    std::vector<std::wstring> args = CommandLineArguments();
    if (index < 1 || static_cast<size_t>(index) > args.size()) return {};
    return args[static_cast<size_t>(index) - 1];
}

}  // namespace win
