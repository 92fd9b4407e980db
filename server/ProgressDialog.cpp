// The startup window's dialog procedure: a bold heading and white static controls.
#include "ProgressWindow.h"

#include "ProgressWindowIds.h"

namespace {
// Created at the first WM_INITDIALOG and kept for the life of the process.
HFONT headingFont = nullptr;

void CreateHeadingFont(HWND dialog) {
    HWND heading = GetDlgItem(dialog, IDC_PROGRESS_HEADING);
    HDC dc = GetDC(heading);
    int height = MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(heading, dc);
    headingFont = CreateFontA(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}
} // namespace

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (!headingFont)
            CreateHeadingFont(dialog);
        SendDlgItemMessageA(dialog, IDC_PROGRESS_HEADING, WM_SETFONT,
                            reinterpret_cast<WPARAM>(headingFont), TRUE);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    default:
        return FALSE;
    }
}
