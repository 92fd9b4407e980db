// The database server's Windows services: "MySQL Server", or "ipc-daemon" and "postmaster" for
// PostgreSQL on the Cygwin layer, registered and started before the Vornat Server service.
//
// Both steps write their status lines into the progress window and show their failures in
// message boxes it owns. A service that exists already is neither created again nor given a new
// account, but it is started again. The fixed pauses after a start give the server time to come
// up; the state is never polled.
#pragma once

#include <windows.h>

// False only when the missing service could not be created.
bool InstallMySqlService(HWND progressWindow);

// False when a missing service could not be created, or when a Parameters key could not be
// created or opened (then nothing is started).
bool InstallPostgreSqlServices(HWND progressWindow);
