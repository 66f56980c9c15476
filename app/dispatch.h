#pragma once
// The program's modes as the switch selects them, and the box of an error
// that escaped them.

#include "app/switch.h"

#include <windows.h>

#include <exception>

namespace app {

// The mode selected by the first character of the switch's text, given what
// it needs of the switch; a character without a mode (or none at all) runs
// nothing. Every mode but the password change runs the instance check first.
void RunMode(const ParsedSwitch& startSwitch);

// The saver mode: the title, the saver window as the main form, the message
// loop.
void RunSaver();

// The settings mode: the title, the settings dialog as the main form, owned
// by `host` (the window that started it, nullptr for none), and the info
// dialog. The host is enabled again on every way out.
void RunSettings(HWND host);

// The box of an error that escaped the program entry: titled
// "Anwendungsfehler", naming the error's kind, module and address.
void ShowLastResortError(const std::exception& error) noexcept;

}  // namespace app
