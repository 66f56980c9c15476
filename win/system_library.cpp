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
    // The library's own dependencies come from the system directory too.
    std::wstring path = directory + fileName;
    unique_hmodule module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Systems without the search flags refuse them; the full path still
    // keeps the library itself out of the search path there.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module.reset(LoadLibraryW(path.c_str()));
    return module;
}

}  // namespace win
