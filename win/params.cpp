/*
 * Splits the process's command line afresh on each call, and fetches the executable's path into a
 * buffer that grows until the path fits.
 */
#include "win/params.h"

#include "base/text.h"

#include <windows.h>

namespace win {

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> args = base::SplitCommandLine(GetCommandLineW());
    if (!args.empty()) args.erase(args.begin());
    return args;
}

std::wstring CommandLineArgument(int index)
{
    std::vector<std::wstring> args = CommandLineArguments();
    if (index < 1 || static_cast<size_t>(index) > args.size()) return {};
    return args[static_cast<size_t>(index) - 1];
}

std::wstring ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A cut path returns the full buffer size, so only a smaller length proves it whole; 260
        // characters are tried first, then 520. Failure returns 0, giving an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace win
