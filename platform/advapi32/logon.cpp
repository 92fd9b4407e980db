// LogonUserA: a logon of a local account of the machine, proved against its account database.
//
// The password is checked by its NT one-way function against the account's; a wrong password, an
// unknown account and an account of another domain fail alike with ERROR_LOGON_FAILURE, so the
// answer tells nothing about which accounts exist. The database can be read only by the
// administrator: for any other caller every logon fails so. The token is a handle of the process
// that CloseHandle closes; it names the account it was given for.
#include <windows.h>

#include "../host/accounts.h"
#include "../host/machine.h"
#include "../kernel32/handles.h"

#include <strings.h>

namespace {

class LogonToken : public k32::KernelObject {
  public:
    LogonToken(std::string account, DWORD logonType)
        : account_(std::move(account)), logonType_(logonType) {}

    const std::string& Account() const { return account_; }
    DWORD LogonType() const { return logonType_; }

  private:
    std::string account_;
    DWORD logonType_;
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool IsKnownLogonType(DWORD type) {
    return type == LOGON32_LOGON_INTERACTIVE || type == LOGON32_LOGON_NETWORK ||
           type == LOGON32_LOGON_BATCH || type == LOGON32_LOGON_SERVICE;
}

// No provider, or the default one, or the NT 4.0 and 2000 ones (2 and 3) that XP also knows.
bool IsKnownProvider(DWORD provider) {
    return provider <= 3 && provider != 1;
}

// "." and the computer's own name stand for the local accounts; no domain means the same.
bool IsLocalDomain(LPCSTR domain) {
    return !domain || !*domain || std::string(domain) == "." ||
           strcasecmp(domain, host::accounts::ComputerName().c_str()) == 0;
}

// The same 16 bytes, compared in a time that does not depend on where they differ.
bool SameHash(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b) {
    uint8_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

extern "C" BOOL WINAPI LogonUserA(LPCSTR lpszUsername, LPCSTR lpszDomain, LPCSTR lpszPassword,
                                  DWORD dwLogonType, DWORD dwLogonProvider, PHANDLE phToken) {
    if (host::Machine().platformId == VER_PLATFORM_WIN32_WINDOWS)
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    if (!phToken)
        return Fail(ERROR_INVALID_PARAMETER);
    *phToken = nullptr;
    if (!lpszUsername || !IsKnownLogonType(dwLogonType) || !IsKnownProvider(dwLogonProvider))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!IsLocalDomain(lpszDomain))
        return Fail(ERROR_LOGON_FAILURE); // no domain controller answers for another domain
    std::optional<host::accounts::Account> account = host::accounts::Find(lpszUsername);
    if (!account ||
        !SameHash(account->ntHash, host::accounts::NtOwf(lpszPassword ? lpszPassword : "")))
        return Fail(ERROR_LOGON_FAILURE);
    HANDLE token = k32::InsertHandle(std::make_shared<LogonToken>(account->name, dwLogonType));
    if (!token)
        return FALSE;
    *phToken = token;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
