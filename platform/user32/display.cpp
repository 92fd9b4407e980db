// The display's colours and metrics, and windows' device contexts (GetDC, ReleaseDC).
#include "../gdi32/gdiobjects.h"

#include "window.h"

namespace {

// The standard Windows colour scheme.
const COLORREF kSystemColors[] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225)};
const int kSystemColorCount = sizeof kSystemColors / sizeof kSystemColors[0];

} // namespace

extern "C" DWORD WINAPI GetSysColor(int nIndex) {
    return nIndex >= 0 && nIndex < kSystemColorCount ? kSystemColors[nIndex] : 0;
}

// One brush per system colour, made on first use and never deleted.
extern "C" HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= kSystemColorCount)
        return nullptr;
    static HBRUSH brushes[kSystemColorCount] = {};
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!brushes[nIndex]) {
        auto brush = std::make_shared<gdi::Brush>();
        brush->color = kSystemColors[nIndex];
        brush->stock = true;
        brushes[nIndex] = static_cast<HBRUSH>(gdi::Insert(brush));
    }
    return brushes[nIndex];
}

extern "C" int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN:
        return 1024;
    case SM_CYSCREEN:
        return 768;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

// A window's context starts with the window's font; NULL gives the screen's.
extern "C" HDC WINAPI GetDC(HWND hWnd) {
    HFONT font = nullptr;
    if (hWnd) {
        auto w = user32::FindWindowRecord(hWnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(user32::WindowLock());
        font = w->font;
    }
    HDC dc = gdi::CreateWindowDC(hWnd);
    if (font)
        SelectObject(dc, font);
    return dc;
}

extern "C" int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    return gdi::ReleaseWindowDC(hWnd, hDC) ? 1 : 0;
}
