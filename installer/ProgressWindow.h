// The installation's progress window: dialog 106 of the library's resources, with one status
// line, shown while the installation sequence runs and owner of the sequence's messages.
//
// The sequence has no message loop: the window is painted as its status line changes and
// while a message box it owns waits for the user.
#pragma once

#include <windows.h>

// Creates the modeless window, owned by the host's window; null when it cannot be created.
HWND CreateProgressWindow(HWND owner);

// Replaces the status line (control 1015).
void ShowStatus(HWND progressWindow, const char* text);

// A failure the user must know of: a message box titled "Severe" with the error icon.
void ReportSevere(HWND owner, const char* text);

// The window's dialog procedure: white texts on the panel's and the top band's colours, a bold
// heading and title, and the Cancel button on its own background.
INT_PTR CALLBACK ProgressWindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
