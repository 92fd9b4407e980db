// AcquireCredentialsHandleA and FreeCredentialsHandle of the NTLM package.
#include "sspi_objects.h"

#include "../host/accounts.h"

#include <strings.h>

namespace {

std::string Text(const unsigned char* text, unsigned long length) {
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

} // namespace

extern "C" {

SECURITY_STATUS SEC_ENTRY AcquireCredentialsHandleA(
    SEC_CHAR* /*pszPrincipal*/, SEC_CHAR* pszPackage, unsigned long fCredentialUse,
    void* /*pvLogonId*/, void* pAuthData, SEC_GET_KEY_FN /*pGetKeyFn*/, void* /*pvGetKeyArgument*/,
    PCredHandle phCredential, PTimeStamp ptsExpiry) {
    if (!pszPackage || strcasecmp(pszPackage, secur32::kNtlmPackage) != 0)
        return SEC_E_SECPKG_NOT_FOUND;
    if (!phCredential)
        return SEC_E_INVALID_PARAMETER;
    const unsigned long use = fCredentialUse & SECPKG_CRED_BOTH;
    if (use == 0)
        return SEC_E_UNKNOWN_CREDENTIALS;

    auto credentials = std::make_shared<secur32::Credentials>();
    credentials->use = use;
    if (pAuthData) {
        const auto* identity = static_cast<const SEC_WINNT_AUTH_IDENTITY_A*>(pAuthData);
        // UTF-16 identities are not offered: this host's wide characters are not Windows'.
        if (identity->Flags != SEC_WINNT_AUTH_IDENTITY_ANSI)
            return SEC_E_UNKNOWN_CREDENTIALS;
        credentials->hasIdentity = true;
        credentials->identity.user = Text(identity->User, identity->UserLength);
        credentials->identity.domain = Text(identity->Domain, identity->DomainLength);
        // The password is kept only as its NT hash, as Windows keeps it.
        credentials->identity.ntHash =
            host::accounts::NtOwf(Text(identity->Password, identity->PasswordLength));
    } else if (use & SECPKG_CRED_OUTBOUND) {
        // The caller's own logon would be used; this machine keeps no logon session's hash.
        return SEC_E_NO_CREDENTIALS;
    }
    secur32::StoreCredentials(std::move(credentials), phCredential);
    if (ptsExpiry)
        ptsExpiry->QuadPart = 0x7FFFFFFFFFFFFFFFll; // never
    return SEC_E_OK;
}

SECURITY_STATUS SEC_ENTRY FreeCredentialsHandle(PCredHandle phCredential) {
    return secur32::RemoveCredentials(phCredential) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

} // extern "C"
