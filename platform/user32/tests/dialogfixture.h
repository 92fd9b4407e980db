// Shared pieces of the window tests: a dialog procedure like a startup window's, and what it saw.
#pragma once

#include "../../testing/testmachine.h"
#include "testdialogs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace user32test {

// What the progress dialog's procedure was told, in order.
struct Seen {
    std::vector<UINT> messages;
    WPARAM initFocus = 0;
    bool visibleAtInit = true;
    HFONT headingFont = nullptr;
    int colourQuestions = 0;
};
inline Seen seen;

// Bold heading on WM_INITDIALOG, white backgrounds on WM_CTLCOLORSTATIC, nothing else.
inline INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.messages.push_back(message);
    switch (message) {
    case WM_INITDIALOG: {
        seen.initFocus = wParam;
        seen.visibleAtInit = IsWindowVisible(dialog) != 0;
        HWND heading = GetDlgItem(dialog, IDC_HEADING);
        HDC dc = GetDC(heading);
        int height = MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
        ReleaseDC(heading, dc);
        seen.headingFont = CreateFontA(
            -height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
        SendDlgItemMessageA(dialog, IDC_HEADING, WM_SETFONT,
                            reinterpret_cast<WPARAM>(seen.headingFont), TRUE);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        ++seen.colourQuestions;
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    default:
        return FALSE;
    }
}

inline HWND CreateProgress() {
    seen = Seen{};
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                              ProgressProc, 0);
}

// A dialog procedure that records commands and answers nothing.
struct Commands {
    std::vector<std::pair<WORD, WORD>> received; // id, notification code
};
inline Commands commands;

inline INT_PTR CALLBACK FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND)
        commands.received.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return message == WM_INITDIALOG;
}

inline HWND CreateForm() {
    commands = Commands{};
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FORM), nullptr,
                              FormProc, 0);
}

inline std::string TextOf(HWND window) {
    char text[4096];
    GetWindowTextA(window, text, sizeof text);
    return text;
}

} // namespace user32test
