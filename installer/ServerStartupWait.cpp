// The waits for the server's first start; for now they return at once, as after a failed wait.
#include "ServerStartupWait.h"

void WaitForServerService(HWND window) {}

void WaitForStandaloneServer(HWND window) {}
