/*
 * Ties the release of Win32 resources to the lifetime of C++ objects. UniqueHandle covers handles
 * that one call with the handle alone can close; the three classes after it cover pairs of calls
 * that need more: the window for a DC, the PAINTSTRUCT for painting, the previous object for a
 * selection. A move leaves the source with nothing to release.
 */
#pragma once
// Move-only owners for Win32 handles: one template, one traits struct per
// kind of handle. Nothing here is copyable, so nothing is released twice.

#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <utility>

namespace win {

// Traits supplies the handle type, the value that stands for no handle, and the closing call. That
// value is never passed to Close.
template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        // Moving an owner onto itself keeps the handle: release empties handle_ first, then reset
        // stores the value again and finds no old one to close.
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::Invalid(); }

    // The caller must close the returned handle from here on.
    Handle release() { return std::exchange(handle_, Traits::Invalid()); }
    // The new handle is stored before the old one is closed. It must not be the one already held,
    // which would be closed and yet kept.
    void reset(Handle handle = Traits::Invalid())
    {
        Handle old = std::exchange(handle_, handle);
        if (old != Traits::Invalid()) Traits::Close(old);
    }

private:
    Handle handle_ = Traits::Invalid();
};

struct HkeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { RegCloseKey(h); }
};
// DeleteObject fails for a bitmap, brush, pen or font that is still selected into a DC, so a
// SelectGuard on the object has to end before its owner does.
struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};
// For DCs made with CreateCompatibleDC. One from GetDC needs ReleaseDC instead, which WindowDc
// calls.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { FreeLibrary(h); }
};
// CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so this is the one kind
// here where a null handle counts as held.
struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
struct HookTraits {
    using Handle = HHOOK;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { UnhookWindowsHookEx(h); }
};
struct ImageListTraits {
    using Handle = HIMAGELIST;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { ImageList_Destroy(h); }
};
struct ThemeTraits {
    using Handle = HTHEME;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseThemeData(h); }
};
// Only for icons the program made itself; a shared one, as LoadIconW returns, must not be
// destroyed.
struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { DestroyIcon(h); }
};

using unique_hkey = UniqueHandle<HkeyTraits>;
using unique_gdiobj = UniqueHandle<GdiObjectTraits>;
using unique_memdc = UniqueHandle<MemoryDcTraits>;
using unique_hmodule = UniqueHandle<ModuleTraits>;
using unique_file = UniqueHandle<FileTraits>;
using unique_hhook = UniqueHandle<HookTraits>;
using unique_himagelist = UniqueHandle<ImageListTraits>;
using unique_htheme = UniqueHandle<ThemeTraits>;
using unique_hicon = UniqueHandle<IconTraits>;

// A window's device context from GetDC, released with the same window.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    // A context with the clipping that `flags` choose (GetDCEx).
    WindowDc(HWND window, DWORD flags) : window_(window), dc_(GetDCEx(window, nullptr, flags)) {}
    WindowDc(WindowDc&& other) noexcept : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&&) = delete;
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc()
    {
        // The test is on dc_ and not on window_, because a null window is valid here: GetDC then
        // gives the DC of the whole screen, which has to be released too.
        if (dc_) ReleaseDC(window_, dc_);
    }

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// BeginPaint and EndPaint as a pair: the window is validated also when the
// painting fails, so a failure is reported once, not at every repaint.
class PaintDc {
public:
    explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    // The window is the mark of ownership here, so the source skips EndPaint once its window_ is
    // null. The PAINTSTRUCT is copied, since EndPaint needs its content and not its address.
    PaintDc(PaintDc&& other) noexcept
        : window_(std::exchange(other.window_, nullptr)), paint_(other.paint_), dc_(std::exchange(other.dc_, nullptr))
    {
    }
    PaintDc& operator=(PaintDc&&) = delete;
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    ~PaintDc()
    {
        if (window_) EndPaint(window_, &paint_);
    }

    HDC get() const { return dc_; }
    const RECT& Area() const { return paint_.rcPaint; }

private:
    HWND window_;
    // Must stay declared before dc_: members are initialised in this order, and clearing the
    // structure after BeginPaint would wipe what it filled in.
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// Selects a GDI object into a DC and puts the previous one back. An empty
// guard (default-made, moved from or reset) puts nothing back.
class SelectGuard {
public:
    SelectGuard() = default;
    // Not for regions: for them SelectObject returns a code for the region's shape instead of the
    // previous object.
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectGuard(SelectGuard&& other) noexcept : dc_(other.dc_), previous_(std::exchange(other.previous_, nullptr)) {}
    SelectGuard& operator=(SelectGuard&& other) noexcept
    {
        if (this != &other) {
            // Its own selection is undone first, while dc_ still names the DC it was made in.
            reset();
            dc_ = other.dc_;
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;
    ~SelectGuard() { reset(); }

    // Puts the previous object back now.
    void reset()
    {
        // Emptied before the object is put back, so a second reset, or the destructor after it,
        // does nothing.
        HGDIOBJ previous = std::exchange(previous_, nullptr);
        if (previous && previous != HGDI_ERROR) SelectObject(dc_, previous);
    }

private:
    // Not owned: the DC must still exist when the guard ends. Guards on one DC have to end in
    // reverse order, or an earlier selection comes back.
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace win
