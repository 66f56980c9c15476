// The preview: the built-in preview picture, stretched to the outer size of
// the host's window and drawn from the corner of its client area, kept there
// for as long as that window stays visible.
//
// The picture is drawn straight onto the host's window, and drawn again at
// every look at the window while the preview waits: the host may paint over
// it at any time (when it was uncovered, for instance), and nothing tells
// another process that a window repaints. A child window of our own inside
// the host's window would be repainted by the system, but Wine never shows
// it, nor anything drawn through a context of another process's child window
// (the host's window is a child window of the host's dialog): the drawing
// goes through the context of the host's top-level window instead, clipped
// to the host's window.

#include "app/preview.h"

#include "base/halt.h"
#include "win/application.h"
#include "win/bitmap.h"
#include "win/handles.h"
#include "win/picture_file.h"
#include "win/system_library.h"

namespace app {

namespace {

// Between two looks at the host window the thread sleeps until a message
// comes or this time has passed: the waits cost no processor time, and a
// picture that the host painted over is back within this time.
constexpr DWORD lookMilliseconds = 50;

void WaitAMoment()
{
    MsgWaitForMultipleObjectsEx(0, nullptr, lookMilliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    win::Application::Get().ProcessMessages();
}

// A host window that does not exist (any more) never becomes visible: the
// preview ends instead of waiting for ever.
void WaitUntilVisible(HWND host)
{
    while (!IsWindowVisible(host)) {
        if (!IsWindow(host)) base::Halt(0);
        WaitAMoment();
    }
}

// The host's window may be of another program's DPI awareness than ours (per
// monitor, v2): the screen-saver page of Windows' settings may be system
// aware. Then its rectangle and points, seen from our thread, are physical
// pixels, while its context draws on its logical surface, which Windows
// scales; on a monitor whose scale is not the system's the picture would land
// offset, too large and cut wrongly. The preview's thread takes the host
// window's awareness, so that all of them speak the same pixels. The two
// functions came with Windows 10 (1607); before that there is nothing to
// take (the process is system aware at most, as every host is).
void TakeDpiAwarenessOf(HWND host)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    auto getWindowContext =
        reinterpret_cast<GetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    auto setThreadContext =
        reinterpret_cast<SetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    if (!getWindowContext || !setThreadContext) return;
    if (DPI_AWARENESS_CONTEXT context = getWindowContext(host)) setThreadContext(context);
}

win::Bitmap StretchedPreviewPicture(int width, int height)
{
    imaging::Picture picture;
    win::LoadPictureResource(L"VELANTO_P", picture);
    win::Bitmap bitmap(width, height);
    if (!bitmap.Empty()) picture.StretchDraw(bitmap.Pixels(), {0, 0, width, height});
    return bitmap;
}

// A window's client area, or its outer rectangle, in the client
// coordinates of `root`.
RECT ClientIn(HWND window, HWND root)
{
    RECT rect = {};
    GetClientRect(window, &rect);
    MapWindowPoints(window, root, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT OuterIn(HWND window, HWND root)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// What the host's own context would let through: its client area, inside
// the client areas of its parents, without the visible windows that lie
// above it or above one of its parents.
void ClipToHost(HDC dc, HWND host, HWND root)
{
    for (HWND window = host; window != root; window = GetAncestor(window, GA_PARENT)) {
        RECT parent = ClientIn(GetAncestor(window, GA_PARENT), root);
        IntersectClipRect(dc, parent.left, parent.top, parent.right, parent.bottom);
        for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
            if (!IsWindowVisible(above)) continue;
            RECT covered = OuterIn(above, root);
            ExcludeClipRect(dc, covered.left, covered.top, covered.right, covered.bottom);
        }
    }
    RECT client = ClientIn(host, root);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
}

// From the corner of the host's client area; what lies beyond its edges is
// cut off.
void DrawInto(HWND host, const win::Bitmap& picture)
{
    if (picture.Empty()) return;
    HWND root = GetAncestor(host, GA_ROOT);
    // Without DCX_CLIPCHILDREN: the host's own area must stay in.
    win::WindowDc dc(root, DCX_CACHE | DCX_CLIPSIBLINGS);
    if (!dc) return;
    ClipToHost(dc.get(), host, root);
    RECT client = ClientIn(host, root);
    BitBlt(dc.get(), client.left, client.top, picture.Width(), picture.Height(), picture.Dc(), 0, 0, SRCCOPY);
}

}  // namespace

void RunPreview(HWND host)
{
    WaitUntilVisible(host);
    TakeDpiAwarenessOf(host);

    RECT outer = {};
    GetWindowRect(host, &outer);
    const win::Bitmap picture = StretchedPreviewPicture(outer.right - outer.left, outer.bottom - outer.top);
    while (IsWindowVisible(host)) {
        DrawInto(host, picture);
        WaitAMoment();
    }
    base::Halt(0);
}

}  // namespace app
