// The message handling of a class whose object owns its window: the object
// arrives with WM_NCCREATE's creation parameter, learns its window there, is
// kept in the window's user data and handles every later message, the last
// one included, after which it lets go of the window; messages before it go
// to the system.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kmv::win32 {

template <typename Owner>
LRESULT dispatchToOwner(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, HWND Owner::*window,
                        LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) {
    Owner* self = nullptr;
    if (msg == WM_NCCREATE) {
        self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->*window = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) {
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    const LRESULT result = (self->*handler)(msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->*window = nullptr;
    }
    return result;
}

}  // namespace kmv::win32
