#pragma once
// Reading the switch with which the screen-saver host (or a user) started
// the program.

#include <string>
#include <vector>

struct ParsedSwitch {
    std::wstring SwitchText;   // upper-cased, leading " ", "/" and "-" removed; "C" without argument
    std::wstring SwitchValue;  // behind "X:", else the second argument; often empty
};

// `args` are the arguments behind the program's name.
ParsedSwitch ParseSwitch(const std::vector<std::wstring>& args);
