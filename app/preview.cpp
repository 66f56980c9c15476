// The preview: the built-in preview picture, stretched to the outer size of
// the host's window and placed at the corner of its client area, shown for
// as long as that window stays visible.
//
// The picture lives in a child window of the host's window, so that it is
// painted again whenever the host repaints; a picture drawn once straight
// onto the host's window would vanish at its next repaint.

#include "app/dispatch.h"

#include "settingform/settings.h"
#include "win/application.h"
#include "win/bitmap.h"
#include "win/halt.h"
#include "win/picture.h"
#include "win/system_library.h"
#include "win/text.h"

namespace {

constexpr wchar_t previewClass[] = L"VelantoPreview";
// Between two looks at the host window the thread sleeps until a message
// comes or this time has passed: the wait costs no processor time.
constexpr DWORD pollMilliseconds = 50;

win::Bitmap* previewPicture = nullptr;

LRESULT CALLBACK PreviewWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (previewPicture)
            BitBlt(dc, 0, 0, previewPicture->Width(), previewPicture->Height(), previewPicture->Dc(), 0, 0,
                   SRCCOPY);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

void WaitAMoment()
{
    MsgWaitForMultipleObjectsEx(0, nullptr, pollMilliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    win::Application::Get().ProcessMessages();
}

// A host window that does not exist (any more) never becomes visible: the
// preview ends instead of waiting for ever.
void WaitUntilVisible(HWND host)
{
    while (!IsWindowVisible(host)) {
        if (!IsWindow(host)) win::Halt(0);
        WaitAMoment();
    }
}

win::Bitmap StretchedPreviewPicture(int width, int height)
{
    win::Picture picture;
    picture.LoadJpegResource(L"VELANTO_P");
    win::Bitmap bitmap(width, height);
    if (!bitmap.Empty()) picture.StretchDraw(bitmap, {0, 0, width, height});
    return bitmap;
}

win::unique_hwnd CreatePictureWindow(HWND host, int width, int height)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PreviewWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = previewClass;
    RegisterClassExW(&wc);
    // Disabled: clicks on the preview stay the host's business.
    return win::unique_hwnd(CreateWindowExW(0, previewClass, L"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0,
                                            width, height, host, nullptr, instance, nullptr));
}

}  // namespace

void RunPreview()
{
    CheckPreviousInstance();
    ParentWindow = win::WindowFromNumber(win::StrToInt(SwitchValue));
    WaitUntilVisible(ParentWindow);

    RECT outer = {};
    GetWindowRect(ParentWindow, &outer);
    win::Bitmap picture = StretchedPreviewPicture(outer.right - outer.left, outer.bottom - outer.top);
    previewPicture = &picture;
    win::unique_hwnd window = CreatePictureWindow(ParentWindow, picture.Width(), picture.Height());

    while (IsWindowVisible(ParentWindow))
        WaitAMoment();
    previewPicture = nullptr;
    win::Halt(0);
}
