// Window data (GetWindowLongPtrA and friends), relations, rectangles and FindWindowA.
#include "threadqueue.h"
#include "window.h"

#include <strings.h>

using namespace user32;

#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif

namespace {

// The slot behind an index, or null; DWLP_* slots exist only on dialogs.
LONG_PTR* Slot(Window& w, int index) {
    if (w.kind == WindowKind::Dialog) {
        if (index == static_cast<int>(DWLP_MSGRESULT))
            return &w.msgResult;
        if (index == static_cast<int>(DWLP_USER))
            return &w.dialogUser;
    }
    if (index == GWLP_USERDATA)
        return &w.userData;
    return nullptr;
}

LONG_PTR Get(Window& w, int index) {
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w.style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w.exStyle);
    case GWLP_ID:
        return w.id;
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w.instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
    default:
        break;
    }
    if (w.kind == WindowKind::Dialog && index == static_cast<int>(DWLP_DLGPROC))
        return reinterpret_cast<LONG_PTR>(w.dialogProc);
    LONG_PTR* slot = Slot(w, index);
    if (!slot)
        SetLastError(ERROR_INVALID_INDEX);
    return slot ? *slot : 0;
}

LONG_PTR Set(Window& w, int index, LONG_PTR value) {
    LONG_PTR previous = Get(w, index);
    switch (index) {
    case GWL_STYLE:
        w.style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w.exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_ID:
        w.id = static_cast<int>(value);
        break;
    default:
        if (w.kind == WindowKind::Dialog && index == static_cast<int>(DWLP_DLGPROC)) {
            w.dialogProc = reinterpret_cast<DLGPROC>(value);
        } else if (LONG_PTR* slot = Slot(w, index)) {
            *slot = value;
        } else {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    }
    MarkChangedLocked(w);
    return previous;
}

} // namespace

extern "C" LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    return Get(*w, nIndex);
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowCall call;
    std::lock_guard<std::mutex> guard(WindowLock());
    return Set(*w, nIndex, dwNewLong);
}

extern "C" LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex));
}

extern "C" LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

extern "C" HWND WINAPI GetParent(HWND hWnd) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

extern "C" HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    auto w = FindWindowRecord(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    if (uCmd == GW_OWNER)
        return w->owner;
    if (uCmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    auto parent = w->parent ? FindWindowRecordLocked(w->parent) : nullptr;
    if (!parent)
        return nullptr;
    const auto& siblings = parent->children;
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != hWnd)
        ++at;
    switch (uCmd) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return at + 1 < siblings.size() ? siblings[at + 1] : nullptr;
    case GW_HWNDPREV:
        return at > 0 && at < siblings.size() ? siblings[at - 1] : nullptr;
    default:
        return nullptr;
    }
}

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    auto w = FindWindowRecord(hWnd);
    if (!w || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    RECT r = w->rect;
    for (auto p = w->parent ? FindWindowRecordLocked(w->parent) : nullptr; p;
         p = p->parent ? FindWindowRecordLocked(p->parent) : nullptr) {
        r.left += p->rect.left, r.right += p->rect.left;
        r.top += p->rect.top, r.bottom += p->rect.top;
    }
    *lpRect = r;
    return TRUE;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    auto w = FindWindowRecord(hWnd);
    if (!w || !lpRect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

extern "C" BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    auto w = FindWindowRecord(hDlg);
    if (!w || !lpRect || w->kind != WindowKind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(WindowLock());
    lpRect->left = MulDiv(lpRect->left, w->baseUnitX, 4);
    lpRect->right = MulDiv(lpRect->right, w->baseUnitX, 4);
    lpRect->top = MulDiv(lpRect->top, w->baseUnitY, 8);
    lpRect->bottom = MulDiv(lpRect->bottom, w->baseUnitY, 8);
    return TRUE;
}

// Top-level windows of this process, by class and caption (either may be left out).
extern "C" HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    std::string cls =
        IS_INTRESOURCE(lpClassName) ? std::string() : std::string(lpClassName ? lpClassName : "");
    for (const auto& w : AllWindows()) {
        std::lock_guard<std::mutex> guard(WindowLock());
        if (w->parent || w->destroying)
            continue;
        if (!cls.empty() && strcasecmp(cls.c_str(), w->className.c_str()) != 0)
            continue;
        if (lpWindowName && w->text != lpWindowName)
            continue;
        return w->hwnd;
    }
    return nullptr;
}

extern "C" DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    auto w = FindWindowRecord(hWnd);
    if (!w)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = GetCurrentProcessId();
    return w->thread->threadId;
}
