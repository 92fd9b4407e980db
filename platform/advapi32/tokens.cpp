// Access tokens: OpenProcessToken, LookupPrivilegeValueA and AdjustTokenPrivileges.
//
// A process has one token, kept in the process: every handle to it sees the same privileges.
// Its user is the host user the process runs as. The administrator, root, holds
// SeDebugPrivilege and SeShutdownPrivilege, any other user SeShutdownPrivilege alone; both are
// disabled until enabled, as Windows gives them to a program. A process that changes its host
// user gets the new user's token. The token of another process lives in that process, so it is
// out of reach here (ERROR_ACCESS_DENIED).
//
// Windows 95/98/Me have no security: there the three functions fail with
// ERROR_CALL_NOT_IMPLEMENTED, as their ADVAPI32 does.
#include <windows.h>

#include "tokens.h"

#include "../host/machine.h"
#include "../kernel32/handles.h"
#include "../kernel32/process.h"

#include <cstddef>
#include <mutex>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// The privileges Windows knows, with the identifiers its local system gives them.
struct KnownPrivilege {
    const char* name;
    DWORD id;
};
const KnownPrivilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},
    {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeLockMemoryPrivilege", 4},
    {"SeIncreaseQuotaPrivilege", 5},
    {"SeMachineAccountPrivilege", 6},
    {"SeTcbPrivilege", 7},
    {"SeSecurityPrivilege", 8},
    {"SeTakeOwnershipPrivilege", 9},
    {"SeLoadDriverPrivilege", 10},
    {"SeSystemProfilePrivilege", 11},
    {"SeSystemtimePrivilege", 12},
    {"SeProfileSingleProcessPrivilege", 13},
    {"SeIncreaseBasePriorityPrivilege", 14},
    {"SeCreatePagefilePrivilege", 15},
    {"SeCreatePermanentPrivilege", 16},
    {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},
    {"SeShutdownPrivilege", 19},
    {"SeDebugPrivilege", 20},
    {"SeAuditPrivilege", 21},
    {"SeSystemEnvironmentPrivilege", 22},
    {"SeChangeNotifyPrivilege", 23},
    {"SeRemoteShutdownPrivilege", 24},
    {"SeUndockPrivilege", 25},
    {"SeSyncAgentPrivilege", 26},
    {"SeEnableDelegationPrivilege", 27},
    {"SeManageVolumePrivilege", 28},
    {"SeImpersonatePrivilege", 29},
    {"SeCreateGlobalPrivilege", 30},
};
constexpr DWORD kEnabled = SE_PRIVILEGE_ENABLED;
constexpr DWORD kRemoved = SE_PRIVILEGE_REMOVED;
constexpr DWORD kShutdownPrivilege = 19;
constexpr DWORD kDebugPrivilege = 20;

// The privileges of the process's token and the user they were given for.
struct TokenState {
    std::mutex lock;
    uid_t user = static_cast<uid_t>(-1);
    std::vector<LUID_AND_ATTRIBUTES> held;

    // Under the lock: the privileges of the user the process runs as now.
    std::vector<LUID_AND_ATTRIBUTES>& Held() {
        if (user != geteuid()) {
            user = geteuid();
            held.clear();
            if (user == 0)
                held.push_back({{kDebugPrivilege, 0}, 0});
            held.push_back({{kShutdownPrivilege, 0}, 0});
        }
        return held;
    }
};

TokenState& ProcessToken() {
    static TokenState* token = new TokenState; // outlives the static destructors
    return *token;
}

class TokenObject : public k32::KernelObject {
  public:
    explicit TokenObject(DWORD access) : access_(access) {}
    bool Allows(DWORD access) const { return (access_ & access) == access; }

  private:
    DWORD access_;
};

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool OnWindows95Family() {
    return host::Machine().platformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool SameLuid(const LUID& a, const LUID& b) {
    return a.LowPart == b.LowPart && a.HighPart == b.HighPart;
}

DWORD PrivilegesSize(size_t count) {
    return static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                              count * sizeof(LUID_AND_ATTRIBUTES));
}

// One change that AdjustTokenPrivileges makes: the held privilege and its new attributes.
struct Change {
    size_t index;
    DWORD attributes;
};

// The changes that the request makes to the held privileges; notAll when it names one the
// token lacks. Only privileges whose state changes are changes, as Windows reports them.
std::vector<Change> PlanChanges(const std::vector<LUID_AND_ATTRIBUTES>& held, BOOL disableAll,
                                const TOKEN_PRIVILEGES* request, bool& notAll) {
    std::vector<Change> changes;
    notAll = false;
    for (size_t i = 0; disableAll && i < held.size(); ++i)
        if (held[i].Attributes & kEnabled)
            changes.push_back({i, held[i].Attributes & ~kEnabled});
    // The records follow one another past the declared array of one.
    const LUID_AND_ATTRIBUTES* requested = disableAll ? nullptr : request->Privileges;
    for (DWORD r = 0; !disableAll && r < request->PrivilegeCount; ++r) {
        const LUID_AND_ATTRIBUTES& wanted = requested[r];
        size_t i = 0;
        while (i < held.size() && !SameLuid(held[i].Luid, wanted.Luid))
            ++i;
        if (i == held.size()) {
            notAll = true;
            continue;
        }
        DWORD attributes = (wanted.Attributes & kRemoved)
                               ? kRemoved
                               : (held[i].Attributes & ~kEnabled) | (wanted.Attributes & kEnabled);
        if (attributes != held[i].Attributes)
            changes.push_back({i, attributes});
    }
    return changes;
}

// Carries the changes out; removed privileges leave the token for good.
void ApplyChanges(std::vector<LUID_AND_ATTRIBUTES>& held, const std::vector<Change>& changes) {
    for (const Change& c : changes)
        held[c.index].Attributes = c.attributes;
    std::vector<LUID_AND_ATTRIBUTES> kept;
    for (const auto& privilege : held)
        if (!(privilege.Attributes & kRemoved))
            kept.push_back(privilege);
    held.swap(kept);
}

} // namespace

bool advapi::IsPrivilegeEnabled(DWORD privilege) {
    TokenState& state = ProcessToken();
    std::lock_guard<std::mutex> guard(state.lock);
    for (const auto& held : state.Held())
        if (held.Luid.LowPart == privilege && held.Luid.HighPart == 0)
            return (held.Attributes & kEnabled) != 0;
    return false;
}

extern "C" BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess,
                                        PHANDLE TokenHandle) {
    if (OnWindows95Family())
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    auto process = k32::ProcessForHandle(ProcessHandle, PROCESS_QUERY_INFORMATION);
    if (!process)
        return FALSE;
    if (process->Pid() != getpid())
        return Fail(ERROR_ACCESS_DENIED);
    if (!TokenHandle)
        return Fail(ERROR_NOACCESS);
    DWORD access = (DesiredAccess & MAXIMUM_ALLOWED) ? TOKEN_ALL_ACCESS : DesiredAccess;
    HANDLE token = k32::InsertHandle(std::make_shared<TokenObject>(access));
    if (!token)
        return FALSE;
    *TokenHandle = token;
    return TRUE;
}

// Names are taken without regard to case. Only the local system is known.
extern "C" BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    if (OnWindows95Family())
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    if (lpSystemName && *lpSystemName)
        return Fail(RPC_S_SERVER_UNAVAILABLE);
    if (!lpName || !lpLuid)
        return Fail(ERROR_NOACCESS);
    for (const auto& privilege : kPrivileges) {
        if (strcasecmp(privilege.name, lpName) == 0) {
            lpLuid->LowPart = privilege.id;
            lpLuid->HighPart = 0;
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

// Succeeds also when the token lacks a privilege asked for: the others change, and the last
// error is ERROR_NOT_ALL_ASSIGNED instead of ERROR_SUCCESS. PreviousState receives the earlier
// state of the privileges that changed; when it has no room, nothing changes.
extern "C" BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                             PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                             PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
    if (OnWindows95Family())
        return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    auto token = k32::LookupHandleAs<TokenObject>(TokenHandle);
    if (!token)
        return FALSE;
    if (!token->Allows(TOKEN_ADJUST_PRIVILEGES) || (PreviousState && !token->Allows(TOKEN_QUERY)))
        return Fail(ERROR_ACCESS_DENIED);
    if (!DisableAllPrivileges && !NewState)
        return Fail(ERROR_INVALID_PARAMETER);
    if (PreviousState && !ReturnLength)
        return Fail(ERROR_NOACCESS);

    TokenState& state = ProcessToken();
    std::lock_guard<std::mutex> guard(state.lock);
    std::vector<LUID_AND_ATTRIBUTES>& held = state.Held();
    bool notAll = false;
    std::vector<Change> changes = PlanChanges(held, DisableAllPrivileges, NewState, notAll);
    if (PreviousState) {
        *ReturnLength = PrivilegesSize(changes.size());
        if (BufferLength < *ReturnLength)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        PreviousState->PrivilegeCount = static_cast<DWORD>(changes.size());
        LUID_AND_ATTRIBUTES* previous = PreviousState->Privileges;
        for (size_t i = 0; i < changes.size(); ++i)
            previous[i] = held[changes[i].index];
    }
    ApplyChanges(held, changes);
    SetLastError(notAll ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}
