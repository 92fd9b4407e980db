// Page 12 of the wizard, the last one: a restart of Windows, or the wait for the server.
#pragma once

#include <windows.h>

// Hides the log view, and the console check box where no server is coming up.
LONG EnterFinishPage(HWND page);

// Finish offers the restart a deferred file move needs, or waits for the server when the
// check box is ticked. Always 0: the host then ends the wizard.
LONG FinishPageCommand(HWND page, WPARAM wParam);
