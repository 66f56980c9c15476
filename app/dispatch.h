#pragma once
// The program's modes as the switch selects them, and the box of an error
// that escaped them.

#include <exception>

// The saver mode: the instance check, the title, the saver window as the
// main form, the message loop.
void RunSaver();

// The mode selected by the first character of SwitchText; a character
// without a mode (or none at all) runs nothing.
void RunMode();

// The settings mode: the instance check, the title, the host's window as
// the owner, the settings dialog as the main form and the info dialog.
void RunSettings();

// The box of an error that escaped the program entry: titled
// "Anwendungsfehler", naming the error's kind, module and address.
void ShowLastResortError(const std::exception& error) noexcept;
