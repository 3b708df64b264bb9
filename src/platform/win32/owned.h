#pragma once
// Owners of Win32 handles: each gives its handle back once, when it goes.
// Header-only, so that the test tools, which do not link the platform, use
// the same ones.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

// Whether a handle names something. Most kinds use null for "none"; kernel
// and find handles also INVALID_HANDLE_VALUE, which CreateFileW and
// FindFirstFileW return when they fail.
template <class T>
bool NotNull(T value) {
    return value != T{};
}
inline bool IsHandle(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// One handle, given back with Close. Copies are refused; a move hands it on.
// The destructors here are always inlined: out of line, each would carry an
// unwind entry of its own into the size-bound shipping exe.
template <class T, void (*Close)(T), bool (*Valid)(T) = NotNull<T>>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    [[gnu::always_inline]] ~Owned() {
        if (valid()) Close(value_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept {
        Reset(other.Release());
        return *this;
    }

    T get() const { return value_; }
    bool valid() const { return Valid(value_); }
    T* out() { return &value_; }  // for the call that fills it; only while empty
    // Gives back the handle held, if any, and holds `value` instead.
    void Reset(T value = T{}) {
        if (valid()) Close(value_);
        value_ = value;
    }
    // Lets go of the handle without giving it back: someone else owns it now.
    T Release() {
        const T value = value_;
        value_ = T{};
        return value;
    }

private:
    T value_{};
};

// The Win32 calls are WINAPI, which is not the default calling convention
// on 32-bit: each is called through a plain function.
inline void CloseKernelHandle(HANDLE h) { CloseHandle(h); }
inline void CloseFindHandle(HANDLE h) { FindClose(h); }
inline void DestroyIconHandle(HICON icon) { DestroyIcon(icon); }
inline void DeleteMemoryDC(HDC dc) { DeleteDC(dc); }
inline void FreeLoadedModule(HMODULE module) { FreeLibrary(module); }
inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
template <class T>
void DeleteGdiObject(T object) {
    DeleteObject(object);
}

using OwnedHandle = Owned<HANDLE, CloseKernelHandle, IsHandle>;  // files, processes, mutexes
using OwnedFind = Owned<HANDLE, CloseFindHandle, IsHandle>;      // FindFirstFile's
using OwnedIcon = Owned<HICON, DestroyIconHandle>;                // made by LoadImage, not shared
using OwnedMemoryDC = Owned<HDC, DeleteMemoryDC>;                 // CreateCompatibleDC's
using OwnedModule = Owned<HMODULE, FreeLoadedModule>;               // LoadLibrary's
using OwnedKey = Owned<HKEY, CloseRegistryKey>;                     // registry keys opened or made
template <class T>
using OwnedGdi = Owned<T, DeleteGdiObject<T>>;
using OwnedFont = OwnedGdi<HFONT>;
using OwnedRegion = OwnedGdi<HRGN>;
using OwnedBitmap = OwnedGdi<HBITMAP>;

// A window's device context, or the screen's for no window, released with its owner.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    [[gnu::always_inline]] ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context while its guard lives; the one it
// replaced is selected back after. The object must outlive the guard.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    [[gnu::always_inline]] ~SelectedObject() {
        if (old_) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};
