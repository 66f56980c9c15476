#pragma once
// System libraries and window handles given as numbers.

#include "win/handles.h"

#include <cstdint>
#include <string>

namespace win {

// The system directory with a trailing "\", or empty when the system does
// not tell it.
std::wstring SystemDirectory();

// Loads `fileName` from the system directory only, never through the search
// path (which holds the program's and the current folder, where a planted
// library would run inside this process). Empty when it cannot be loaded.
unique_hmodule LoadSystemLibrary(const std::wstring& fileName);

// A window handle given as a 32-bit number, sign-extended as Windows does.
inline HWND WindowFromNumber(std::int32_t number)
{
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(number));
}

}  // namespace win
