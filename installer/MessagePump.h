// The host window thread's waiting messages, handed on while the library works on that thread.
#pragma once

#include <windows.h>

// Dispatches every message already waiting (peeked without removing, then got, translated and
// dispatched), so that the host's wizard keeps answering; false when the quit message came.
bool DispatchWaitingMessages();
