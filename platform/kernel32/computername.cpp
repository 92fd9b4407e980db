// GetComputerNameA: the machine's NetBIOS name, as its accounts and its network know it.
#include <windows.h>

#include "../host/accounts.h"

#include <cstring>

// *nSize is the buffer's size in characters; on success it comes back as the name's length
// without the NUL, on ERROR_BUFFER_OVERFLOW as the size needed with it.
extern "C" BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
    if (!nSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = host::accounts::ComputerName();
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!lpBuffer || *nSize < needed) {
        *nSize = needed;
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    *nSize = needed - 1;
    return TRUE;
}
