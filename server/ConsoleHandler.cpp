// Which console control events the server programs leave to the other handlers.
#include "ConsoleHandler.h"

BOOL WINAPI ConsoleCtrlHandler(DWORD controlType) {
    switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return FALSE;
    case CTRL_LOGOFF_EVENT:
    default:
        return TRUE;
    }
}
