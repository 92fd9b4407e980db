// ExitWindowsEx: the restart and the shutdown of the machine.
//
// On the NT family the caller's token must hold SeShutdownPrivilege enabled
// (ERROR_PRIVILEGE_NOT_HELD otherwise, as Windows answers); Windows 95/98/Me ask for nothing.
// A restart ends the machine's programs, carries out the moves left for it and starts the
// service control manager again with its automatic services (kernel32/machinerestart.h); a
// shutdown or a power-off only ends the programs. Windows does this after the call returns and
// then ends the caller too; here it is done before the call returns, and the caller, which the
// restart spares, goes on to end itself as a program does that has asked for one. The log-off
// of a user alone is not offered.
#include <windows.h>

#include "../advapi32/tokens.h"
#include "../host/machine.h"
#include "../kernel32/machinerestart.h"

namespace {

constexpr DWORD kShutdownPrivilege = 19;
constexpr UINT kActions = EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace

extern "C" BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD /*dwReason*/) {
    UINT action = uFlags & kActions;
    if (action == EWX_LOGOFF)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    if (host::Machine().platformId != VER_PLATFORM_WIN32_WINDOWS &&
        !advapi::IsPrivilegeEnabled(kShutdownPrivilege))
        return Fail(ERROR_PRIVILEGE_NOT_HELD);
    k32::RestartReport report = k32::EndMachineSession(
        action & EWX_REBOOT ? k32::MachineEnd::Restart : k32::MachineEnd::Shutdown);
    for (const auto& failure : report.failed)
        host::WriteMachineLog("restart: " + failure);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
