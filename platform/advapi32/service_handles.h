// The SC_HANDLEs of this process: which manager or service each stands for, with its access.
//
// As on Windows an SC_HANDLE is not a kernel handle (CloseHandle does not take
// it): it names a record of this process, and the daemon keeps nothing for it.
// Each request carries what the record says, and the daemon checks that again.
#pragma once

#include <windows.h>

#include <string>

namespace advapi {

struct ScHandleRecord {
    bool isManager = false;
    DWORD access = 0;
    std::string serviceName; // the service's own spelling, for a service handle
};

SC_HANDLE NewScHandle(const ScHandleRecord& record);

// A copy of the record of a manager or service handle; false (ERROR_INVALID_HANDLE) for
// anything else, a null handle or one of the wrong kind included.
bool FindManagerHandle(SC_HANDLE handle, ScHandleRecord& record);
bool FindServiceHandle(SC_HANDLE handle, ScHandleRecord& record);

// False (ERROR_INVALID_HANDLE) when there is no such handle.
bool CloseScHandle(SC_HANDLE handle);

} // namespace advapi
