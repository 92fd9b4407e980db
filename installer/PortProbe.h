// The free-port probe of the database, port and account page.
#pragma once

#include <windows.h>

// True when a TCP socket cannot be bound to the port (its low 16 bits) on every address of this
// computer. A computer whose own name cannot be resolved, or that cannot create a socket,
// reports every port free.
bool IsPortInUse(LONG port);
