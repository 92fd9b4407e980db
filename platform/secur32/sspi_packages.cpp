// The package records of QuerySecurityPackageInfoA and EnumerateSecurityPackagesA, and
// FreeContextBuffer, which releases them and the tokens the package allocated.
#include "sspi_objects.h"

#include <cstring>
#include <strings.h>

namespace {

// NTLM's capabilities as Windows states them: integrity, privacy, connections,
// impersonation, Win32 names, negotiable, logons, restricted tokens.
constexpr unsigned long kNtlmCapabilities =
    SECPKG_FLAG_INTEGRITY | SECPKG_FLAG_PRIVACY | SECPKG_FLAG_TOKEN_ONLY | SECPKG_FLAG_CONNECTION |
    SECPKG_FLAG_MULTI_REQUIRED | SECPKG_FLAG_IMPERSONATION | SECPKG_FLAG_ACCEPT_WIN32_NAME |
    SECPKG_FLAG_NEGOTIABLE | SECPKG_FLAG_LOGON | SECPKG_FLAG_RESTRICTED_TOKENS;
constexpr unsigned short kRpcIdWinnt = 10; // RPC_C_AUTHN_WINNT
constexpr char kNtlmComment[] = "NTLM Security Package";

// One record with its texts behind it in one block, so one FreeContextBuffer frees it all.
PSecPkgInfoA NewNtlmRecord() {
    const size_t size = sizeof(SecPkgInfoA) + sizeof secur32::kNtlmPackage + sizeof kNtlmComment;
    auto* info = static_cast<PSecPkgInfoA>(secur32::AllocateContextBuffer(size));
    if (!info)
        return nullptr;
    char* texts = reinterpret_cast<char*>(info + 1);
    std::memcpy(texts, secur32::kNtlmPackage, sizeof secur32::kNtlmPackage);
    std::memcpy(texts + sizeof secur32::kNtlmPackage, kNtlmComment, sizeof kNtlmComment);
    info->fCapabilities = kNtlmCapabilities;
    info->wVersion = 1;
    info->wRPCID = kRpcIdWinnt;
    info->cbMaxToken = secur32::kNtlmMaxToken;
    info->Name = texts;
    info->Comment = texts + sizeof secur32::kNtlmPackage;
    return info;
}

} // namespace

extern "C" {

SECURITY_STATUS SEC_ENTRY QuerySecurityPackageInfoA(SEC_CHAR* pszPackageName,
                                                    PSecPkgInfoA* ppPackageInfo) {
    if (!ppPackageInfo)
        return SEC_E_INVALID_PARAMETER;
    *ppPackageInfo = nullptr;
    if (!pszPackageName || strcasecmp(pszPackageName, secur32::kNtlmPackage) != 0)
        return SEC_E_SECPKG_NOT_FOUND;
    *ppPackageInfo = NewNtlmRecord();
    return *ppPackageInfo ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS SEC_ENTRY EnumerateSecurityPackagesA(unsigned long* pcPackages,
                                                     PSecPkgInfoA* ppPackageInfo) {
    if (!pcPackages || !ppPackageInfo)
        return SEC_E_INVALID_PARAMETER;
    *ppPackageInfo = NewNtlmRecord();
    *pcPackages = *ppPackageInfo ? 1 : 0;
    return *ppPackageInfo ? SEC_E_OK : SEC_E_INSUFFICIENT_MEMORY;
}

SECURITY_STATUS SEC_ENTRY FreeContextBuffer(PVOID pvContextBuffer) {
    if (!pvContextBuffer)
        return SEC_E_OK;
    return secur32::FreeContextMemory(pvContextBuffer) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

} // extern "C"
