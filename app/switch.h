#pragma once
// Reading the switch with which the screen-saver host (or a user) started
// the program.

#include <string>
#include <vector>

namespace app {

struct ParsedSwitch {
    // Upper-cased, leading " ", "/" and "-" removed; "C" without argument.
    // Its first character selects the mode.
    std::wstring text;
    // Behind "X:", else the second argument; often empty. The host's window
    // as a number, for the modes that have one.
    std::wstring value;
};

// `args` are the arguments behind the program's name.
ParsedSwitch ParseSwitch(const std::vector<std::wstring>& args);

}  // namespace app
