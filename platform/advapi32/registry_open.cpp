// Opening, creating and deleting registry keys, with the access each handle holds.
#include "registry_keys.h"

namespace advapi {
namespace {

// A key that would lie more than kMaxKeyDepth keys below its root is not made. Wine has no such
// limit to compare with; the code is the one Windows gives for the names it will not take.
constexpr LONG kTooDeep = ERROR_INVALID_PARAMETER;

// Generic rights become the key rights they stand for; MAXIMUM_ALLOWED, what the caller may hold.
REGSAM RequestedAccess(REGSAM desired, REGSAM allowed) {
    struct Generic {
        REGSAM generic, specific;
    };
    static const Generic generics[] = {{GENERIC_READ, KEY_READ},
                                       {GENERIC_WRITE, KEY_WRITE},
                                       {GENERIC_EXECUTE, KEY_EXECUTE},
                                       {GENERIC_ALL, KEY_ALL_ACCESS}};
    REGSAM access = desired & ~static_cast<REGSAM>(KEY_WOW64_64KEY | KEY_WOW64_32KEY | SYNCHRONIZE);
    for (const auto& g : generics) {
        if (access & g.generic)
            access = (access & ~g.generic) | g.specific;
    }
    if (access & MAXIMUM_ALLOWED)
        access = (access & ~static_cast<REGSAM>(MAXIMUM_ALLOWED)) | allowed;
    return access;
}

std::vector<std::string> SubkeyNames(const RegistryKeyObject& parent, LPCSTR subKey) {
    std::vector<std::string> names = parent.Names();
    for (auto& name : SplitKeyPath(subKey ? subKey : ""))
        names.push_back(std::move(name));
    return names;
}

// A name longer than Windows takes is refused by every function that names a key, as there.
LONG CheckNameLengths(LPCSTR subKey) {
    for (const auto& name : SplitKeyPath(subKey ? subKey : "")) {
        if (name.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// What opening and creating share: the parent, and the key to be, with the rights asked for.
struct KeyRequest {
    std::shared_ptr<const RegistryKeyObject> parent;
    std::shared_ptr<RegistryKeyObject> key;
};

LONG PrepareRequest(HKEY hKey, LPCSTR subKey, REGSAM desired, KeyRequest& request) {
    request.parent = LookupKey(hKey);
    if (!request.parent)
        return ERROR_INVALID_HANDLE;
    if (LONG status = CheckNameLengths(subKey))
        return status;
    HiveRoot root = request.parent->Root();
    // Reading is open to everyone: only a request beyond it needs the caller's identity.
    bool beyondReading = (desired & MAXIMUM_ALLOWED) || (RequestedAccess(desired, 0) & ~KEY_READ);
    REGSAM allowed = beyondReading ? AllowedAccess(root) : KEY_READ;
    REGSAM access = RequestedAccess(desired, allowed);
    if (access & ~allowed)
        return ERROR_ACCESS_DENIED;
    request.key =
        std::make_shared<RegistryKeyObject>(root, SubkeyNames(*request.parent, subKey), access);
    return ERROR_SUCCESS;
}

void Return(PHKEY result, KeyRequest& request) {
    DWORD lastError = GetLastError();
    *result = reinterpret_cast<HKEY>(k32::InsertHandle(std::move(request.key)));
    SetLastError(lastError);
}

// Whether the key exists: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, or why it cannot be told.
LONG FindExisting(const KeyRequest& request) {
    Hive::Reader reader = HiveOf(request.key->Root()).Read();
    if (reader.Status() != ERROR_SUCCESS)
        return reader.Status();
    if (NodeOf(reader.Root(), *request.key))
        return ERROR_SUCCESS;
    if (LONG status = CheckStillThere(reader.Root(), *request.parent))
        return status;
    return ERROR_FILE_NOT_FOUND;
}

// Creates the key (and the keys above it) under the hive's lock; disposition says which happened.
LONG CreateMissing(const KeyRequest& request, DWORD& disposition) {
    Hive::Writer writer = HiveOf(request.key->Root()).Write();
    if (writer.Status() != ERROR_SUCCESS)
        return writer.Status();
    if (LONG status = CheckStillThere(writer.Root(), *request.parent))
        return status;
    if (NodeOf(writer.Root(), *request.key)) {
        disposition = REG_OPENED_EXISTING_KEY; // another process was first
        return ERROR_SUCCESS;
    }
    JournalRecord record;
    record.op = JournalOp::CreateKey;
    record.path = request.key->Path();
    disposition = REG_CREATED_NEW_KEY;
    return writer.Append(record);
}

} // namespace
} // namespace advapi

using namespace advapi;

extern "C" LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                     PHKEY phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRequest request;
    LONG status = PrepareRequest(hKey, lpSubKey, samDesired, request);
    if (status == ERROR_SUCCESS)
        status = FindExisting(request);
    if (status == ERROR_SUCCESS)
        Return(phkResult, request);
    return status;
}

extern "C" LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegOpenKeyExA(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

extern "C" LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                       DWORD dwOptions, REGSAM samDesired,
                                       const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult || !lpSubKey)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRequest request;
    LONG status = PrepareRequest(hKey, lpSubKey, samDesired, request);
    if (status == ERROR_SUCCESS)
        status = FindExisting(request);
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (status == ERROR_FILE_NOT_FOUND) {
        // Making a subkey is a right of the parent's handle.
        if (!request.parent->Permits(KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        if (request.key->Names().size() > kMaxKeyDepth)
            return kTooDeep;
        status = CreateMissing(request, disposition);
    }
    if (status != ERROR_SUCCESS)
        return status;
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    Return(phkResult, request);
    return ERROR_SUCCESS;
}

extern "C" LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyExA(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE,
                           MAXIMUM_ALLOWED, nullptr, phkResult, nullptr);
}

// The rights of hKey's handle do not matter here; the caller must be allowed to delete in the hive.
extern "C" LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    auto parent = LookupKey(hKey);
    if (!parent)
        return ERROR_INVALID_HANDLE;
    if (LONG status = CheckNameLengths(lpSubKey))
        return status;
    std::vector<std::string> names = SubkeyNames(*parent, lpSubKey);
    if (names.empty() || !(AllowedAccess(parent->Root()) & DELETE))
        return ERROR_ACCESS_DENIED;
    Hive::Writer writer = HiveOf(parent->Root()).Write();
    if (writer.Status() != ERROR_SUCCESS)
        return writer.Status();
    if (LONG status = CheckStillThere(writer.Root(), *parent))
        return status;
    const RegistryKeyNode* node = FindKeyNamed(writer.Root(), names);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    if (!node->Subkeys().empty())
        return ERROR_ACCESS_DENIED; // as the NT family answers; only empty keys go
    JournalRecord record;
    record.op = JournalOp::DeleteKey;
    record.path = JoinKeyPath(names);
    return writer.Append(record);
}
