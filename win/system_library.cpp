#include "win/system_library.h"

namespace win {

std::wstring SystemDirectory()
{
    wchar_t buffer[MAX_PATH];
    UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path(buffer, length);
    if (path.back() != L'\\') path += L'\\';
    return path;
}

unique_hmodule LoadSystemLibrary(const std::wstring& fileName)
{
    std::wstring directory = SystemDirectory();
    if (directory.empty()) return unique_hmodule();
    return unique_hmodule(LoadLibraryW((directory + fileName).c_str()));
}

}  // namespace win
