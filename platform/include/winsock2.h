// Windows Sockets 2 (WS2_32): the same functions as Windows Sockets 1.1 for
// what this system uses, with the larger listen backlog of version 2.
#pragma once
#include "winsock.h"

#undef SOMAXCONN
#define SOMAXCONN 0x7fffffff
