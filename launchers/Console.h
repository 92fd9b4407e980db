// Opens the web console's login page in the default browser.
#pragma once

// The address is https://127.0.0.1[:port][/root]/login.jsp from bin\vornat.conf.
void OpenConsole();

// The address alone, for OpenConsole and its tests; false when it would not fit in 260 bytes.
bool BuildConsoleAddress(char* address);
