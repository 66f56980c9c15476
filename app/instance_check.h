#pragma once
// One saver or settings dialog at a time: a start finds a running one by the
// hidden window of its application object.

namespace app {

// The title modes S and C give the application; the instance check looks
// for it (without regard to case).
inline constexpr wchar_t applicationTitle[] = L"Velanto-Saver";

// Ends the process (exit code 0) when a saver or settings dialog of this
// program already runs, after bringing that one forward.
void CheckPreviousInstance();

}  // namespace app
