// The exports of the Vornat installation library, which the installer host calls by name or by
// ordinal (VornatInstallation.def), and its entry point. All run on the host's window thread.
#pragma once

#include <windows.h>

extern "C" {

// Records the library's instance handle when the host loads it.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// Takes the host's operations table, which must stay valid while the library is loaded; a later
// call replaces it. Comes before every other export. Answers 1.
LONG WINAPI AdvancedEntry(FARPROC* hostOperations);

// Every WM_INITDIALOG and WM_COMMAND of every wizard page, before the host acts on it; 1 keeps the
// host on the page after its Next command (1), 0 lets it go on.
LONG WINAPI OnMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageNumber);

// The start-up check, before page 4: 1 to go on, 0 after telling the user why the installation
// cannot proceed.
LONG WINAPI EntryPoint1(HWND window);

// Sets up the services or the server once the files are in place and page 4 was accepted;
// answers 1.
LONG WINAPI EntryPoint12(HWND window);
}
