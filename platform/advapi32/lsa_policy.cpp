// The LSA policy functions: policy handles and the account rights of SIDs, kept in the machine.
//
// Rights are kept by SID in the account database (host/accounts.h), so they persist across
// processes and restarts and are the administrator's alone: a caller that is not the
// administrator cannot open the policy for POLICY_CREATE_ACCOUNT or any change
// (STATUS_ACCESS_DENIED), as Windows gives that access only to administrators. A right is
// named as Windows names it: a logon right ("SeServiceLogonRight") or a privilege
// ("SeShutdownPrivilege"); any other name is STATUS_NO_SUCH_PRIVILEGE. The SID of a right need
// not be an account's. Only the local system is served; Windows 95/98/Me have no LSA
// (STATUS_NOT_IMPLEMENTED).
#include <ntsecapi.h>
#include <windows.h>

#include "../host/accounts.h"
#include "../host/machine.h"
#include "../kernel32/handles.h"
#include "security_ids.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <strings.h>
#include <unistd.h>

namespace {

const char* const kLogonRights[] = {
    "SeInteractiveLogonRight",
    "SeNetworkLogonRight",
    "SeBatchLogonRight",
    "SeServiceLogonRight",
    "SeRemoteInteractiveLogonRight",
    "SeDenyInteractiveLogonRight",
    "SeDenyNetworkLogonRight",
    "SeDenyBatchLogonRight",
    "SeDenyServiceLogonRight",
    "SeDenyRemoteInteractiveLogonRight",
};

// The rights that change the policy; the rest only read it.
constexpr ACCESS_MASK kChangingAccess =
    POLICY_TRUST_ADMIN | POLICY_CREATE_ACCOUNT | POLICY_CREATE_SECRET | POLICY_CREATE_PRIVILEGE |
    POLICY_SET_DEFAULT_QUOTA_LIMITS | POLICY_SET_AUDIT_REQUIREMENTS | POLICY_AUDIT_LOG_ADMIN |
    POLICY_SERVER_ADMIN | POLICY_GET_PRIVATE_INFORMATION;
constexpr ACCESS_MASK kMaximumAllowed = 0x02000000;

class PolicyObject : public k32::KernelObject {
  public:
    explicit PolicyObject(ACCESS_MASK access) : access_(access) {}
    bool Allows(ACCESS_MASK access) const { return (access_ & access) == access; }

  private:
    ACCESS_MASK access_;
};

bool OnWindows95Family() {
    return host::Machine().platformId == VER_PLATFORM_WIN32_WINDOWS;
}

std::string TextOf(const LSA_UNICODE_STRING& text) {
    return advapi::NarrowText(text.Buffer, text.Buffer ? text.Length / sizeof(WCHAR) : 0);
}

bool IsLocalSystem(const LSA_UNICODE_STRING* name) {
    if (!name || !name->Buffer || name->Length == 0)
        return true;
    std::string text = TextOf(*name);
    if (text.rfind("\\\\", 0) == 0)
        text = text.substr(2);
    return strcasecmp(text.c_str(), host::accounts::ComputerName().c_str()) == 0;
}

bool IsKnownRight(const std::string& name) {
    for (const char* right : kLogonRights)
        if (strcasecmp(right, name.c_str()) == 0)
            return true;
    LUID luid;
    return LookupPrivilegeValueA(nullptr, name.c_str(), &luid) != FALSE;
}

// The rights named, in the spelling Windows gives them; false when one is not known.
bool RightNames(const LSA_UNICODE_STRING* rights, ULONG count, std::vector<std::string>& names) {
    if (count && !rights)
        return false;
    for (ULONG i = 0; i < count; ++i) {
        names.push_back(TextOf(rights[i]));
        if (!IsKnownRight(names.back()))
            return false;
    }
    return true;
}

NTSTATUS StatusOf(int err) {
    switch (err) {
    case 0:
        return STATUS_SUCCESS;
    case ENOENT:
        return STATUS_OBJECT_NAME_NOT_FOUND;
    case EACCES:
    case EPERM:
        return STATUS_ACCESS_DENIED;
    case ENOMEM:
        return STATUS_NO_MEMORY;
    default:
        return STATUS_INTERNAL_ERROR;
    }
}

// The policy behind a handle, when it was opened with the access.
NTSTATUS CheckPolicy(LSA_HANDLE handle, ACCESS_MASK access) {
    auto policy = std::dynamic_pointer_cast<PolicyObject>(k32::LookupHandle(handle));
    if (!policy)
        return STATUS_INVALID_HANDLE;
    return policy->Allows(access) ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
}

} // namespace

extern "C" NTSTATUS NTAPI LsaOpenPolicy(PLSA_UNICODE_STRING SystemName,
                                        PLSA_OBJECT_ATTRIBUTES ObjectAttributes,
                                        ACCESS_MASK DesiredAccess, PLSA_HANDLE PolicyHandle) {
    if (OnWindows95Family())
        return STATUS_NOT_IMPLEMENTED;
    if (!ObjectAttributes || !PolicyHandle)
        return STATUS_INVALID_PARAMETER;
    if (!IsLocalSystem(SystemName))
        return RPC_NT_SERVER_UNAVAILABLE;
    bool administrator = geteuid() == 0;
    ACCESS_MASK granted = DesiredAccess;
    if (DesiredAccess & kMaximumAllowed)
        granted = administrator ? POLICY_ALL_ACCESS : POLICY_ALL_ACCESS & ~kChangingAccess;
    if (!administrator && (granted & kChangingAccess))
        return STATUS_ACCESS_DENIED;
    HANDLE handle = k32::InsertHandle(std::make_shared<PolicyObject>(granted));
    if (!handle)
        return STATUS_NO_MEMORY;
    *PolicyHandle = handle;
    return STATUS_SUCCESS;
}

extern "C" NTSTATUS NTAPI LsaClose(LSA_HANDLE ObjectHandle) {
    if (NTSTATUS status = CheckPolicy(ObjectHandle, 0))
        return status;
    k32::RemoveHandle(ObjectHandle);
    return STATUS_SUCCESS;
}

extern "C" NTSTATUS NTAPI LsaAddAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                              PLSA_UNICODE_STRING UserRights, ULONG CountOfRights) {
    if (NTSTATUS status = CheckPolicy(PolicyHandle, POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT))
        return status;
    std::string sid = advapi::SidText(AccountSid);
    if (sid.empty())
        return STATUS_INVALID_SID;
    std::vector<std::string> names;
    if (!CountOfRights || !RightNames(UserRights, CountOfRights, names))
        return CountOfRights ? STATUS_NO_SUCH_PRIVILEGE : STATUS_INVALID_PARAMETER;
    return StatusOf(host::accounts::AddRights(sid, names));
}

extern "C" NTSTATUS NTAPI LsaRemoveAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                                 BOOLEAN AllRights, PLSA_UNICODE_STRING UserRights,
                                                 ULONG CountOfRights) {
    if (NTSTATUS status = CheckPolicy(PolicyHandle, POLICY_LOOKUP_NAMES))
        return status;
    if (geteuid() != 0)
        return STATUS_ACCESS_DENIED;
    std::string sid = advapi::SidText(AccountSid);
    if (sid.empty())
        return STATUS_INVALID_SID;
    std::vector<std::string> names;
    if (!AllRights && (!CountOfRights || !RightNames(UserRights, CountOfRights, names)))
        return CountOfRights ? STATUS_NO_SUCH_PRIVILEGE : STATUS_INVALID_PARAMETER;
    return StatusOf(host::accounts::RemoveRights(sid, names, AllRights != 0));
}

// The rights come in one block that LsaFreeMemory frees: the array, then the texts.
extern "C" NTSTATUS NTAPI LsaEnumerateAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                                    PLSA_UNICODE_STRING* UserRights,
                                                    PULONG CountOfRights) {
    if (NTSTATUS status = CheckPolicy(PolicyHandle, POLICY_LOOKUP_NAMES))
        return status;
    std::string sid = advapi::SidText(AccountSid);
    if (sid.empty())
        return STATUS_INVALID_SID;
    if (!UserRights || !CountOfRights)
        return STATUS_INVALID_PARAMETER;
    std::vector<std::string> rights;
    if (int err = host::accounts::RightsOf(sid, rights))
        return StatusOf(err);
    if (rights.empty())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    size_t size = rights.size() * sizeof(LSA_UNICODE_STRING);
    for (const auto& right : rights)
        size += (right.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<BYTE*>(::operator new(size, std::nothrow));
    if (!block)
        return STATUS_NO_MEMORY;
    auto* strings = reinterpret_cast<LSA_UNICODE_STRING*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + rights.size() * sizeof(LSA_UNICODE_STRING));
    for (size_t i = 0; i < rights.size(); ++i) {
        std::u16string wide = advapi::WideText(rights[i]);
        std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
        strings[i].Buffer = text;
        strings[i].Length = static_cast<USHORT>(wide.size() * sizeof(WCHAR));
        strings[i].MaximumLength = static_cast<USHORT>(strings[i].Length + sizeof(WCHAR));
        text += wide.size() + 1;
    }
    *UserRights = strings;
    *CountOfRights = static_cast<ULONG>(rights.size());
    return STATUS_SUCCESS;
}

extern "C" NTSTATUS NTAPI LsaFreeMemory(PVOID Buffer) {
    ::operator delete(Buffer);
    return STATUS_SUCCESS;
}

extern "C" ULONG NTAPI LsaNtStatusToWinError(NTSTATUS Status) {
    struct Mapping {
        NTSTATUS status;
        ULONG error;
    };
    static const Mapping kMappings[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_NOT_IMPLEMENTED, ERROR_CALL_NOT_IMPLEMENTED},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_NO_SUCH_PRIVILEGE, ERROR_NO_SUCH_PRIVILEGE},
        {STATUS_INVALID_SID, ERROR_INVALID_SID},
        {STATUS_INTERNAL_ERROR, ERROR_INTERNAL_ERROR},
        {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
    };
    for (const auto& m : kMappings)
        if (m.status == Status)
            return m.error;
    return ERROR_MR_MID_NOT_FOUND;
}
