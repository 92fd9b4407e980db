// Export table of ADVAPI32.
#include "../kernel32/builtin.h"

#include <ntsecapi.h>
#include <windows.h>

namespace k32 {

const ExportTable& Advapi32Exports() {
    static const ExportTable table{W32_EXPORT(OpenSCManagerA),
                                   W32_EXPORT(OpenServiceA),
                                   W32_EXPORT(CloseServiceHandle),
                                   W32_EXPORT(QueryServiceStatus),
                                   W32_EXPORT(QueryServiceConfigA),
                                   W32_EXPORT(StartServiceA),
                                   W32_EXPORT(ControlService),
                                   W32_EXPORT(ChangeServiceConfigA),
                                   W32_EXPORT(CreateServiceA),
                                   W32_EXPORT(DeleteService),
                                   W32_EXPORT(StartServiceCtrlDispatcherA),
                                   W32_EXPORT(RegisterServiceCtrlHandlerA),
                                   W32_EXPORT(SetServiceStatus),
                                   W32_EXPORT(RegOpenKeyExA),
                                   W32_EXPORT(RegQueryValueExA),
                                   W32_EXPORT(RegSetValueExA),
                                   W32_EXPORT(RegCreateKeyExA),
                                   W32_EXPORT(RegCloseKey),
                                   W32_EXPORT(RegDeleteValueA),
                                   W32_EXPORT(RegDeleteKeyA),
                                   W32_EXPORT(RegEnumKeyExA),
                                   W32_EXPORT(OpenProcessToken),
                                   W32_EXPORT(LookupPrivilegeValueA),
                                   W32_EXPORT(AdjustTokenPrivileges),
                                   W32_EXPORT(LogonUserA),
                                   W32_EXPORT(LookupAccountNameW),
                                   W32_EXPORT(LsaOpenPolicy),
                                   W32_EXPORT(LsaClose),
                                   W32_EXPORT(LsaAddAccountRights),
                                   W32_EXPORT(LsaRemoveAccountRights),
                                   W32_EXPORT(LsaEnumerateAccountRights),
                                   W32_EXPORT(LsaFreeMemory),
                                   W32_EXPORT(LsaNtStatusToWinError)};
    return table;
}

} // namespace k32
