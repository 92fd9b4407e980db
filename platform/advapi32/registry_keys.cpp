// Registry key handles: the predefined roots, lookups, and RegCloseKey.
#include "registry_keys.h"

namespace advapi {

RegistryKeyObject::RegistryKeyObject(HiveRoot root, std::vector<std::string> names, REGSAM access)
    : root_(root), names_(std::move(names)), access_(access) {
    for (const auto& name : names_)
        folded_.push_back(FoldName(name));
}

std::shared_ptr<RegistryKeyObject> RegistryKeyObject::Predefined(HiveRoot root) {
    auto key = std::make_shared<RegistryKeyObject>(root, std::vector<std::string>(), 0);
    key->predefined_ = true;
    return key;
}

std::shared_ptr<const RegistryKeyObject> LookupKey(HKEY key) {
    static const auto machine = RegistryKeyObject::Predefined(HiveRoot::LocalMachine);
    static const auto user = RegistryKeyObject::Predefined(HiveRoot::CurrentUser);
    if (key == HKEY_LOCAL_MACHINE)
        return machine;
    if (key == HKEY_CURRENT_USER)
        return user;
    DWORD lastError = GetLastError();
    auto object = std::dynamic_pointer_cast<const RegistryKeyObject>(
        k32::LookupHandle(reinterpret_cast<HANDLE>(key)));
    SetLastError(lastError);
    return object;
}

const RegistryKeyNode* NodeOf(const RegistryKeyNode& root, const RegistryKeyObject& key) {
    return FindKey(root, key.FoldedNames());
}

LONG CheckStillThere(const RegistryKeyNode& root, const RegistryKeyObject& key) {
    return NodeOf(root, key) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

} // namespace advapi

using namespace advapi;

extern "C" LONG WINAPI RegCloseKey(HKEY hKey) {
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    if (!LookupKey(hKey))
        return ERROR_INVALID_HANDLE;
    DWORD lastError = GetLastError();
    k32::RemoveHandle(reinterpret_cast<HANDLE>(hKey));
    SetLastError(lastError);
    return ERROR_SUCCESS;
}

// Every change is in the hive file once its function returns.
extern "C" LONG WINAPI RegFlushKey(HKEY hKey) {
    return LookupKey(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
