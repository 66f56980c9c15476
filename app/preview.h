#pragma once
// The preview mode (/p, /l): the built-in preview picture in the host's
// window for as long as that window stays visible; never returns.

#include <windows.h>

namespace app {

void RunPreview(HWND host);

}  // namespace app
