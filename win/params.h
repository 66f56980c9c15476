#pragma once
// The process's command-line arguments, split as SplitCommandLine does, and
// the path of its executable.

#include <string>
#include <vector>

namespace win {

// The arguments behind the program's name.
std::vector<std::wstring> CommandLineArguments();
// Argument `index` (1 is the first behind the program's name); empty when missing.
std::wstring CommandLineArgument(int index);

// The full path of the program's file, however long.
std::wstring ExecutablePath();

}  // namespace win
