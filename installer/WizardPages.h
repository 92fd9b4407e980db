// OnMessage's dispatch to the wizard pages the library takes part in, and the control helpers
// those pages share.
#pragma once

#include <windows.h>

// The host's Next (or Finish) and Back commands.
const WORD nextCommand = 1;
const WORD backCommand = 3;

// The page's handler for the message, by the host's page number; 0 for every page and message
// the library leaves to the host, 1 to keep the host on the page after a refused Next.
LONG DispatchPageMessage(HWND page, UINT message, WPARAM wParam, LONG pageNumber);

void ShowControl(HWND page, int id, bool show);
void EnableControl(HWND page, int id, bool enable);
// The control's text, at most capacity - 1 characters of it.
void ReadControlText(HWND page, int id, char* text, int capacity);
