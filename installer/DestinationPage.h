// Page 7 of the wizard: the destination directory.
#pragma once

#include <windows.h>

// Next refuses a directory with a blank in it (1 keeps the user on the page).
LONG DestinationPageCommand(HWND page, WPARAM wParam);
