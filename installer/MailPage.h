// Page 6 of the wizard: whether the server sends e-mail, through which SMTP server and from
// which address.
#pragma once

#include <windows.h>

// Offers the user's own mail account while the host's placeholders are untouched, and fills the
// page from the installer variables.
LONG EnterMailPage(HWND page);

// The check box enables the fields; Next and Back keep the fields in the installer variables,
// and Next refuses a placeholder or empty field while e-mail is chosen. 1 keeps the user on the
// page.
LONG MailPageCommand(HWND page, WPARAM wParam);
