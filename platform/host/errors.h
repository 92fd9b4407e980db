// Translation of host error numbers into Win32 error codes.
#pragma once

#include <cstdint>

namespace host {

// The Win32 error code for a host errno value (ERROR_GEN_FAILURE when unknown).
uint32_t Win32ErrorFromErrno(int err);

// Sets the thread's last error from errno and returns the code.
uint32_t SetLastErrorFromErrno(int err);

} // namespace host
