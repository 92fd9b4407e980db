// Export tables of SECUR32 and of SECURITY, NT 4.0's name for the same library.
#include "../kernel32/builtin.h"

#include <sspi.h>

namespace k32 {

const ExportTable& Secur32Exports() {
    static const ExportTable table{
        W32_EXPORT(AcceptSecurityContext),      W32_EXPORT(AcquireCredentialsHandleA),
        W32_EXPORT(CompleteAuthToken),          W32_EXPORT(DeleteSecurityContext),
        W32_EXPORT(EnumerateSecurityPackagesA), W32_EXPORT(FreeContextBuffer),
        W32_EXPORT(FreeCredentialsHandle),      W32_EXPORT(InitializeSecurityContextA),
        W32_EXPORT(QuerySecurityPackageInfoA)};
    return table;
}

const ExportTable& SecurityExports() {
    return Secur32Exports();
}

} // namespace k32
