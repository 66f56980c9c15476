#pragma once

#include <exception>
// The program's modes and what they share at start-up.

// The title modes S and C give the application; the instance check looks
// for it (without regard to case).
inline constexpr wchar_t ApplicationTitle[] = L"Velanto-Saver";

// Ends the process (exit code 0) when a saver or settings dialog of this
// program already runs, after bringing that one forward.
void CheckPreviousInstance();

// The saver mode: the instance check, the title, the saver window as the
// main form, the message loop.
void RunSaver();

// The mode selected by the first character of SwitchText; a character
// without a mode (or none at all) runs nothing.
void RunMode();

// The settings mode (settingform), the preview into the host's window and
// the change of the screen-saver password.
void RunSettings();
void RunPreview();
void ChangePassword();

// The box of an error that escaped the program entry: titled
// "Anwendungsfehler", naming the error's kind, module and address.
void ShowLastResortError(const std::exception& error) noexcept;
