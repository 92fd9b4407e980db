// Page 4 of the wizard: the database server, the server's ports and the PostgreSQL service
// account.
#pragma once

#include <windows.h>

// Fills the page from the installer variables and shows the controls that fit the family and
// the database.
LONG EnterDatabasePage(HWND page);

// The database list's selection change shows or hides the account group; Next checks the page,
// probes the ports, settles the database values and the account. 1 keeps the user on the page.
LONG DatabasePageCommand(HWND page, WPARAM wParam);
