// The progress window of the installation sequence: its colours, its bold font, its status line.
#include "ProgressWindow.h"

#include "InstallerResourceIds.h"
#include "InstallerState.h"

namespace {

const COLORREF textColor = RGB(255, 255, 255);
const COLORREF panelColor = RGB(61, 102, 171);
const COLORREF topBandColor = RGB(0, 51, 112);
const COLORREF buttonColor = RGB(204, 205, 219);

// Created at the first message and at the first WM_INITDIALOG, and kept for the life of the
// process, so that a second run of the sequence reuses them.
HBRUSH panelBrush = nullptr;
HBRUSH topBandBrush = nullptr;
HBRUSH buttonBrush = nullptr;
HFONT boldFont = nullptr;

void CreateBrushes() {
    panelBrush = CreateSolidBrush(panelColor);
    topBandBrush = CreateSolidBrush(topBandColor);
    buttonBrush = CreateSolidBrush(buttonColor);
}

void CreateBoldFont(HWND dialog) {
    HDC dc = GetDC(dialog);
    const int height = MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(dialog, dc);
    boldFont = CreateFontA(-height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

void SetBoldFont(HWND dialog, int control) {
    SendDlgItemMessageA(dialog, control, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont), TRUE);
}

INT_PTR ColorAnswer(WPARAM dc, COLORREF background, HBRUSH brush) {
    SetTextColor(reinterpret_cast<HDC>(dc), textColor);
    SetBkColor(reinterpret_cast<HDC>(dc), background);
    return reinterpret_cast<INT_PTR>(brush);
}

// The listed statics only: the pictures and the rules keep the system's colours.
INT_PTR StaticColors(WPARAM dc, LPARAM control) {
    switch (GetDlgCtrlID(reinterpret_cast<HWND>(control))) {
    case IDC_INSTALL_PANEL:
    case IDC_INSTALL_STATUS:
    case IDC_INSTALL_HEADING:
        return ColorAnswer(dc, panelColor, panelBrush);
    case IDC_INSTALL_TOP_BAND:
    case IDC_INSTALL_TITLE:
        return ColorAnswer(dc, topBandColor, topBandBrush);
    default:
        return FALSE;
    }
}

INT_PTR ButtonColors(WPARAM dc, LPARAM control) {
    if (GetDlgCtrlID(reinterpret_cast<HWND>(control)) != IDCANCEL)
        return FALSE;
    SetBkColor(reinterpret_cast<HDC>(dc), buttonColor);
    return reinterpret_cast<INT_PTR>(buttonBrush);
}

} // namespace

INT_PTR CALLBACK ProgressWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!panelBrush)
        CreateBrushes();
    switch (message) {
    case WM_INITDIALOG:
        if (!boldFont)
            CreateBoldFont(dialog);
        SetBoldFont(dialog, IDC_INSTALL_HEADING);
        SetBoldFont(dialog, IDC_INSTALL_TITLE);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return StaticColors(wParam, lParam);
    case WM_CTLCOLORBTN:
        return ButtonColors(wParam, lParam);
    default:
        return FALSE;
    }
}

HWND CreateProgressWindow(HWND owner) {
    return CreateDialogParamA(installerState.instance, MAKEINTRESOURCEA(IDD_INSTALL_PROGRESS),
                              owner, ProgressWindowProc, 0);
}

void ShowStatus(HWND progressWindow, const char* text) {
    SetDlgItemTextA(progressWindow, IDC_INSTALL_STATUS, text);
}

void ReportSevere(HWND owner, const char* text) {
    MessageBoxA(owner, text, "Severe", MB_ICONERROR);
}
