// LookupAccountNameW: the SID of a local account of the machine, or of the machine itself.
//
// A name is "NAME" or "COMPUTER\NAME"; the computer's own name stands for its domain (the
// machine's SID, SidTypeDomain). The sizes are those of Windows: on ERROR_INSUFFICIENT_BUFFER
// *cbSid holds the SID's size and *cchReferencedDomainName the domain's characters with the
// NUL; on success the domain's characters without it. Accounts are read from the account
// database, which only the administrator can read: to any other caller every name is unknown
// (ERROR_NONE_MAPPED).
#include <windows.h>

#include "../host/accounts.h"
#include "../host/machine.h"
#include "security_ids.h"

#include <cstring>
#include <strings.h>

namespace {

struct Found {
    std::string sid;
    SID_NAME_USE use = SidTypeUser;
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool IsThisComputer(const std::string& name) {
    return strcasecmp(name.c_str(), host::accounts::ComputerName().c_str()) == 0;
}

// The SID the name stands for; false when none.
bool Resolve(const std::string& given, Found& found) {
    std::string name = given;
    size_t slash = name.find('\\');
    if (slash != std::string::npos) {
        if (!IsThisComputer(name.substr(0, slash)))
            return false;
        name = name.substr(slash + 1);
    }
    if (IsThisComputer(name) && slash == std::string::npos) {
        found = {host::accounts::MachineSid(), SidTypeDomain};
        return !found.sid.empty();
    }
    std::optional<host::accounts::Account> account = host::accounts::Find(name);
    if (!account)
        return false;
    found = {host::accounts::SidOf(*account), SidTypeUser};
    return true;
}

} // namespace

extern "C" BOOL WINAPI LookupAccountNameW(LPCWSTR lpSystemName, LPCWSTR lpAccountName, PSID Sid,
                                          LPDWORD cbSid, LPWSTR ReferencedDomainName,
                                          LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse) {
    if (host::Machine().platformId == VER_PLATFORM_WIN32_WINDOWS)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    if (!lpAccountName || !cbSid || !cchReferencedDomainName || !peUse)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string system = advapi::NarrowText(lpSystemName);
    if (system.rfind("\\\\", 0) == 0)
        system = system.substr(2);
    if (!system.empty() && !IsThisComputer(system))
        return Fail(RPC_S_SERVER_UNAVAILABLE);
    Found found;
    if (!Resolve(advapi::NarrowText(lpAccountName), found))
        return Fail(ERROR_NONE_MAPPED);
    std::vector<BYTE> sid = advapi::SidFromText(found.sid);
    std::u16string domain = advapi::WideText(host::accounts::ComputerName());
    DWORD sidSize = static_cast<DWORD>(sid.size());
    DWORD domainSize = static_cast<DWORD>(domain.size() + 1);
    bool fits =
        Sid && *cbSid >= sidSize && ReferencedDomainName && *cchReferencedDomainName >= domainSize;
    if (!fits) {
        *cbSid = sidSize;
        *cchReferencedDomainName = domainSize;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(Sid, sid.data(), sid.size());
    std::memcpy(ReferencedDomainName, domain.c_str(), domainSize * sizeof(WCHAR));
    *cbSid = sidSize;
    *cchReferencedDomainName = domainSize - 1;
    *peUse = found.use;
    return TRUE;
}
