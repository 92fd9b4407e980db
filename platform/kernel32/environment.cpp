// GetEnvironmentVariableA and SetEnvironmentVariableA on the process's host environment.
//
// The Windows environment block is the host's environ: a child started by CreateProcessA
// inherits what was set here. Windows compares variable names without regard to case, so a
// lookup takes the first entry whose name matches in any case, and a change replaces every
// entry of that name, whatever case the host spelled it in.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

extern char** environ;

namespace {

// The host's environ is not safe against a concurrent change; the platform's own readers and
// writers take turns.
std::mutex& EnvironmentLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// A name Windows could hold: not empty, and without '=' (which ends a name in the block).
bool ValidName(LPCSTR name) {
    return name && *name && !std::strchr(name, '=');
}

// The host entries ("NAME=value") whose name equals name in any case; the lock is held.
std::vector<std::string> EntriesNamed(LPCSTR name) {
    std::vector<std::string> found;
    const size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; ++entry)
        if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            found.emplace_back(*entry);
    return found;
}

} // namespace

// The length of the value without its NUL when it fits, else the size needed with the NUL;
// 0 with ERROR_ENVVAR_NOT_FOUND for a variable that is not there.
extern "C" DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    std::string value;
    {
        std::lock_guard<std::mutex> guard(EnvironmentLock());
        std::vector<std::string> entries;
        if (ValidName(lpName))
            entries = EntriesNamed(lpName);
        if (entries.empty()) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = entries.front().substr(std::strlen(lpName) + 1);
    }
    if (!lpBuffer || value.size() + 1 > nSize)
        return static_cast<DWORD>(value.size() + 1);
    std::memcpy(lpBuffer, value.c_str(), value.size() + 1);
    if (value.empty())
        SetLastError(ERROR_SUCCESS); // tells an empty value from a missing one
    return static_cast<DWORD>(value.size());
}

// A null value removes the variable; removing one that is not there succeeds.
extern "C" BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
    if (!ValidName(lpName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    for (const std::string& entry : EntriesNamed(lpName))
        unsetenv(entry.substr(0, entry.find('=')).c_str());
    if (lpValue && setenv(lpName, lpValue, 1) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}
