// Destroying, showing, enabling and focusing windows.
#include "threadqueue.h"
#include "window.h"

using namespace user32;

namespace {

// Tells a window's procedure about a change, on the window's own thread.
void Tell(HWND hwnd, UINT message, WPARAM wParam) {
    SendMessageA(hwnd, message, wParam, 0);
}

std::vector<HWND> OwnedWindows(HWND owner) {
    std::vector<HWND> owned;
    for (const auto& w : AllWindows())
        if (w->owner == owner)
            owned.push_back(w->hwnd);
    return owned;
}

void ForgetFocusIn(HWND hwnd) {
    auto q = CurrentQueue();
    if (q->focus == hwnd)
        q->focus = nullptr;
}

void DestroyTree(HWND hwnd) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return;
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (w->destroying)
            return;
        w->destroying = true;
        children = w->children;
    }
    for (HWND owned : OwnedWindows(hwnd))
        DestroyWindow(owned);
    CallWindow(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children)
        DestroyTree(child);
    CallWindow(hwnd, WM_NCDESTROY, 0, 0);
    ForgetFocusIn(hwnd);
    HFONT ownFont;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        ownFont = w->ownFont;
        w->ownFont = nullptr;
    }
    RemoveWindow(hwnd);
    if (ownFont)
        DeleteObject(ownFont);
}

} // namespace

namespace user32 {

void DestroyQuietly(HWND hwnd) {
    auto w = FindWindowRecord(hwnd);
    if (!w)
        return;
    std::vector<HWND> children;
    HFONT ownFont;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        w->destroying = true;
        children = w->children;
        ownFont = w->ownFont;
        w->ownFont = nullptr;
    }
    for (HWND owned : OwnedWindows(hwnd))
        DestroyQuietly(owned);
    for (HWND child : children)
        DestroyQuietly(child);
    RemoveWindow(hwnd);
    if (ownFont)
        DeleteObject(ownFont);
}

} // namespace user32

extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->thread != CurrentQueue()) {
        SetLastError(ERROR_ACCESS_DENIED); // only the owner thread destroys a window
        return FALSE;
    }
    WindowCall call;
    DestroyTree(hWnd);
    return TRUE;
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    return FindWindowRecord(hWnd) != nullptr;
}

extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WindowCall call;
    bool show = nCmdShow != SW_HIDE;
    bool wasVisible;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        wasVisible = (w->style & WS_VISIBLE) != 0;
        if (wasVisible == show)
            return wasVisible;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        MarkChangedLocked(*w, true);
    }
    Tell(hWnd, WM_SHOWWINDOW, show);
    return wasVisible;
}

extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    auto w = FindWindowRecord(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> guard(WindowLock());
    return ShownLocked(*w);
}

extern "C" BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WindowCall call;
    bool wasDisabled;
    {
        std::lock_guard<std::mutex> guard(WindowLock());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !bEnable)
            return wasDisabled;
        if (bEnable)
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else
            w->style |= WS_DISABLED;
        MarkChangedLocked(*w, true);
    }
    if (!bEnable && w->thread == CurrentQueue() && GetFocus() == hWnd)
        SetFocus(nullptr);
    Tell(hWnd, WM_ENABLE, bEnable != FALSE);
    return wasDisabled;
}

extern "C" BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    auto w = FindWindowRecord(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> guard(WindowLock());
    return (w->style & WS_DISABLED) == 0;
}

// Focus is the calling thread's: a window of another thread cannot take it.
extern "C" HWND WINAPI SetFocus(HWND hWnd) {
    auto q = CurrentQueue();
    if (hWnd) {
        auto w = FindWindowRecord(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (w->thread != q)
            return nullptr;
    }
    HWND previous = q->focus;
    if (previous == hWnd)
        return previous;
    WindowCall call;
    q->focus = hWnd;
    if (previous)
        if (auto old = FindWindowRecord(previous)) {
            {
                std::lock_guard<std::mutex> guard(WindowLock());
                MarkChangedLocked(*old);
            }
            CallWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
        }
    if (hWnd) {
        if (auto now = FindWindowRecord(hWnd)) {
            std::lock_guard<std::mutex> guard(WindowLock());
            MarkChangedLocked(*now);
        }
        CallWindow(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

extern "C" HWND WINAPI GetFocus(void) {
    return CurrentQueue()->focus;
}

extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    auto w = FindWindowRecord(hWnd);
    if (!w)
        return FALSE;
    std::lock_guard<std::mutex> guard(WindowLock());
    MarkChangedLocked(*w, true);
    return TRUE;
}

extern "C" BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (!FindWindowRecord(hWnd))
        return FALSE;
    PaintAndPublish();
    return TRUE;
}
