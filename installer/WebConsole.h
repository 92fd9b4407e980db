// The web console in the user's browser, at the HTTPS port the database page accepted.
#pragma once

#include <windows.h>

// Opens "https://127.0.0.1[:port]/login.jsp" with the shell's "open", maximized; the port part
// is left out for 443. The shell's answer is not looked at.
void OpenWebConsole();
