#pragma once
// The system's screen-saver password: whether the user has it on, and the
// system's dialog that asks for it.

namespace saver {

// Whether the screen-saver password is on (HKCU\Control Panel\desktop,
// ScreenSaveUsePassword, a DWORD not 0). A value that cannot be read, or is
// stored in another form, counts as off.
bool PasswordEnabled();

// Asks the system's password module (PASSWORD.CPL, from the system
// directory only) with its dialog over the foreground window, the mouse
// pointer shown while it asks; true when the saver may end: the password
// was accepted, or there is no module or entry to ask.
bool VerifyPassword();

}  // namespace saver
