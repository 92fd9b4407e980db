// The message pump of the library's long waits on the host's window thread.
#include "MessagePump.h"

bool DispatchWaitingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&message, nullptr, 0, 0))
            return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}
