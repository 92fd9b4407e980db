// Export tables of ADVAPI32 and of the security libraries SECUR32 and SECURITY.
#include "../kernel32/builtin.h"

namespace k32 {

const ExportTable& Advapi32Exports() {
    // The service control functions (OpenSCManagerA, OpenServiceA,
    // CloseServiceHandle, QueryServiceStatus, StartServiceA, ControlService,
    // ChangeServiceConfigA, CreateServiceA, DeleteService), LogonUserA and the
    // LSA policy functions (LsaOpenPolicy, LsaAddAccountRights,
    // LsaRemoveAccountRights, LsaClose, LookupAccountNameW) join this table as
    // they are built.
    static const ExportTable table{};
    return table;
}

// The security support provider functions (AcquireCredentialsHandleA,
// InitializeSecurityContextA, AcceptSecurityContext, CompleteAuthToken,
// DeleteSecurityContext, FreeContextBuffer, FreeCredentialsHandle,
// QuerySecurityPackageInfoA) join both tables when they are built: SECURITY is
// the NT 4.0 name of the library that later systems call SECUR32.
const ExportTable& Secur32Exports() {
    static const ExportTable table{};
    return table;
}

const ExportTable& SecurityExports() {
    return Secur32Exports();
}

} // namespace k32
