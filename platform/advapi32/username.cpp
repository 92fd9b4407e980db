// GetUserNameA: the name of the user the process runs as, which is the host user.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The host user of the effective user id; a user that the host's user database lacks (a
// container's bare id) is known by its login variables, or else by its number.
std::string HostUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* name = std::getenv(variable))
            if (*name)
                return name;
    return std::to_string(geteuid());
}

} // namespace

// *pcbBuffer is the buffer's size; it comes back as the name's size with its NUL, on success as
// on ERROR_INSUFFICIENT_BUFFER.
extern "C" BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
    if (!pcbBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = HostUserName();
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    const bool fits = lpBuffer && *pcbBuffer >= needed;
    *pcbBuffer = needed;
    if (!fits) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    return TRUE;
}
