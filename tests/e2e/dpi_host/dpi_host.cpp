// A host window for the preview's tests in another DPI awareness than the
// preview's own: as the screen-saver page of Windows' settings may be system
// aware or unaware. A program of its own, as a process takes the system DPI
// (LogPixels) once, when it starts.
//
//   dpi_host system|unaware X Y WIDTH HEIGHT [PAGE_X PAGE_Y PAGE_WIDTH PAGE_HEIGHT]
//
// A top-level window of class "VelantoDpiHost" at X, Y of WIDTH x HEIGHT in
// the coordinates of that awareness, magenta; with PAGE_...: grey, holding a
// magenta child window of class "VelantoDpiHostPage" there, as the host's
// dialog holds its preview window. Ends when the top-level window is closed.

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

ATOM RegisterColouredClass(const wchar_t* name, COLORREF colour, WNDPROC procedure)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(colour);
    wc.lpszClassName = name;
    return RegisterClassW(&wc);
}

LRESULT CALLBACK TopProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 10) return 2;
    const bool system = std::strcmp(argv[1], "system") == 0;
    if (!system && std::strcmp(argv[1], "unaware") != 0) return 2;
    int at[8] = {};
    for (int i = 2; i < argc; ++i)
        at[i - 2] = std::atoi(argv[i]);
    const bool page = argc == 10;

    // Looked up, as the program under test does: the awareness functions
    // came with Windows 10.
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    if (!set || !set(system ? DPI_AWARENESS_CONTEXT_SYSTEM_AWARE : DPI_AWARENESS_CONTEXT_UNAWARE)) return 3;

    RegisterColouredClass(L"VelantoDpiHost", page ? RGB(128, 128, 128) : RGB(255, 0, 255), TopProc);
    RegisterColouredClass(L"VelantoDpiHostPage", RGB(255, 0, 255), DefWindowProcW);
    HWND top = CreateWindowExW(0, L"VelantoDpiHost", L"Vorschau", WS_POPUP | WS_VISIBLE, at[0], at[1], at[2], at[3],
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!top) return 4;
    if (page && !CreateWindowExW(0, L"VelantoDpiHostPage", L"", WS_CHILD | WS_VISIBLE, at[4], at[5], at[6], at[7], top,
                                 nullptr, GetModuleHandleW(nullptr), nullptr))
        return 4;
    UpdateWindow(top);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
