#pragma once
// Reading the switch with which the screen-saver host (or a user) started
// the program.

#include <string>
#include <vector>

struct ParsedSwitch {
    std::wstring text;   // upper-cased, leading " ", "/" and "-" removed; "C" without argument; its first character
                         // selects the mode
    std::wstring value;  // behind "X:", else the second argument; often empty (the host's window as a number)
};

// `args` are the arguments behind the program's name.
ParsedSwitch ParseSwitch(const std::vector<std::wstring>& args);
