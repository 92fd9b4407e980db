// VerifyLocalAccount and GrantServiceLogonRight: LogonUserA and the Local Security Authority's
// policy functions, found by name in ADVAPI32 (the libraries stay loaded).
#include "ServiceAccount.h"

#include "EntryPoints.h"
#include "SspiHandshake.h"

#include <ntsecapi.h>

namespace {

typedef BOOL(WINAPI* LogonUserFunction)(LPCSTR, LPCSTR, LPCSTR, DWORD, DWORD, PHANDLE);
typedef NTSTATUS(WINAPI* LsaAddAccountRightsFunction)(LSA_HANDLE, PSID, PLSA_UNICODE_STRING, ULONG);
typedef NTSTATUS(WINAPI* LsaCloseFunction)(LSA_HANDLE);
typedef NTSTATUS(WINAPI* LsaOpenPolicyFunction)(PLSA_UNICODE_STRING, PLSA_OBJECT_ATTRIBUTES,
                                                ACCESS_MASK, PLSA_HANDLE);
typedef NTSTATUS(WINAPI* LsaRemoveAccountRightsFunction)(LSA_HANDLE, PSID, BOOLEAN,
                                                         PLSA_UNICODE_STRING, ULONG);
typedef BOOL(WINAPI* LookupAccountNameFunction)(LPCWSTR, LPCWSTR, PSID, LPDWORD, LPWSTR, LPDWORD,
                                                PSID_NAME_USE);

struct PolicyFunctions {
    LsaAddAccountRightsFunction addAccountRights;
    LsaCloseFunction close;
    LsaOpenPolicyFunction openPolicy;
    LsaRemoveAccountRightsFunction removeAccountRights;
    LookupAccountNameFunction lookupAccountName;
};

const int accountNameCapacity = 256; // wide characters, terminator included

bool ResolvePolicyFunctions(PolicyFunctions* f) {
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    return advapi && ResolveEntryPoint(advapi, "LsaAddAccountRights", &f->addAccountRights) &&
           ResolveEntryPoint(advapi, "LsaClose", &f->close) &&
           ResolveEntryPoint(advapi, "LsaOpenPolicy", &f->openPolicy) &&
           ResolveEntryPoint(advapi, "LsaRemoveAccountRights", &f->removeAccountRights) &&
           ResolveEntryPoint(advapi, "LookupAccountNameW", &f->lookupAccountName);
}

// Windows XP was the first to accept a network logon for a local account without a domain.
bool HasLocalNetworkLogon() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
           (version.dwMajorVersion > 5 ||
            (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1));
}

// The block of the process heap resized to size bytes; false, with the block as it was, when
// there is no room. The lookup writes the contents anew.
bool Regrow(HANDLE heap, LPVOID* block, SIZE_T size) {
    LPVOID resized = HeapReAlloc(heap, 0, *block, size);
    if (!resized)
        return false;
    *block = resized;
    return true;
}

// The account's security identifier in a block of the process heap, or null. Both buffers grow
// to the sizes the lookup asks for.
PSID FindAccountIdentifier(LookupAccountNameFunction lookupAccountName, LPCWSTR name) {
    HANDLE heap = GetProcessHeap();
    DWORD identifierSize = 128;
    DWORD domainLength = 16;
    LPVOID identifier = HeapAlloc(heap, 0, identifierSize);
    LPVOID domain = HeapAlloc(heap, 0, domainLength * sizeof(WCHAR));
    bool found = false;
    while (identifier && domain) {
        SID_NAME_USE use;
        found = lookupAccountName(nullptr, name, identifier, &identifierSize,
                                  static_cast<LPWSTR>(domain), &domainLength, &use) != FALSE;
        if (found || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
            !Regrow(heap, &identifier, identifierSize) ||
            !Regrow(heap, &domain, domainLength * sizeof(WCHAR)))
            break;
    }
    if (domain)
        HeapFree(heap, 0, domain);
    if (!found && identifier) {
        HeapFree(heap, 0, identifier);
        identifier = nullptr;
    }
    return identifier;
}

// Status 0 when the identifier now holds SeServiceLogonRight.
NTSTATUS AddServiceLogonRight(const PolicyFunctions& f, LSA_HANDLE policy, PSID identifier) {
    WCHAR rightName[] = L"SeServiceLogonRight";
    // Lengths in bytes, the terminator counted only in the maximum.
    const USHORT length = static_cast<USHORT>(sizeof rightName - sizeof(WCHAR));
    LSA_UNICODE_STRING right = {length, static_cast<USHORT>(sizeof rightName), rightName};
    return f.addAccountRights(policy, identifier, &right, 1);
}

} // namespace

bool VerifyLocalAccount(const char* user, const char* password) {
    if (!HasLocalNetworkLogon())
        return VerifyCredentialsSspi(".", user, password);
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    LogonUserFunction logonUser = nullptr;
    if (!advapi || !ResolveEntryPoint(advapi, "LogonUserA", &logonUser))
        return false;
    HANDLE token = nullptr;
    if (!logonUser(user, ".", password, LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT, &token))
        return false;
    CloseHandle(token);
    return true;
}

LONG GrantServiceLogonRight(const char* account) {
    PolicyFunctions f;
    if (!ResolvePolicyFunctions(&f))
        return ERROR_INVALID_DATA;
    // No Windows account has a longer name; a longer one is refused rather than cut.
    if (lstrlenA(account) >= accountNameCapacity)
        return ERROR_INVALID_DATA;
    WCHAR wideAccount[accountNameCapacity];
    wsprintfW(wideAccount, L"%hS", account);
    WCHAR noName[] = L"";
    LSA_UNICODE_STRING localSystem = {0, sizeof(WCHAR), noName};
    LSA_OBJECT_ATTRIBUTES attributes;
    ZeroMemory(&attributes, sizeof attributes);
    LSA_HANDLE policy = nullptr;
    if (f.openPolicy(&localSystem, &attributes, POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES,
                     &policy) != 0)
        return ERROR_INVALID_DATA;
    PSID identifier = FindAccountIdentifier(f.lookupAccountName, wideAccount);
    const LONG result =
        identifier && AddServiceLogonRight(f, policy, identifier) == 0 ? 0 : ERROR_INVALID_DATA;
    f.close(policy);
    if (identifier)
        HeapFree(GetProcessHeap(), 0, identifier);
    return result;
}
