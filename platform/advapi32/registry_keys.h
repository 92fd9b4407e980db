// Open registry keys: the root, path and access that an HKEY stands for.
#pragma once

#include "../kernel32/handles.h"
#include "registry_roots.h"

#include <memory>
#include <string>
#include <vector>

namespace advapi {

class RegistryKeyObject : public k32::KernelObject {
  public:
    RegistryKeyObject(HiveRoot root, std::vector<std::string> names, REGSAM access);

    HiveRoot Root() const { return root_; }
    // The key's names from the root as the caller spelled them, and folded for lookups.
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<std::string>& FoldedNames() const { return folded_; }
    std::string Path() const { return JoinKeyPath(names_); }
    // Predefined roots hold whatever the caller may hold at the moment of each call.
    REGSAM Access() const { return predefined_ ? AllowedAccess(root_) : access_; }
    bool Permits(REGSAM needed) const { return (Access() & needed) == needed; }

    static std::shared_ptr<RegistryKeyObject> Predefined(HiveRoot root);

  private:
    HiveRoot root_;
    std::vector<std::string> names_;
    std::vector<std::string> folded_;
    REGSAM access_;
    bool predefined_ = false;
};

// The key behind an HKEY, predefined or opened; null when the handle is no key.
// Of the predefined roots, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are kept;
// HKEY_CLASSES_ROOT and HKEY_USERS are not (no program here uses them).
// The thread's last error is left as it was: registry functions report only by status.
std::shared_ptr<const RegistryKeyObject> LookupKey(HKEY key);

// The node of an open key in the tree; null when the key was deleted meanwhile.
const RegistryKeyNode* NodeOf(const RegistryKeyNode& root, const RegistryKeyObject& key);

// ERROR_KEY_DELETED when the key of a handle is gone (deleted through another handle).
LONG CheckStillThere(const RegistryKeyNode& root, const RegistryKeyObject& key);

// Runs use(node) on the tree of an open key, once the handle holds the rights
// needed; the hive stays locked in this process meanwhile.
template <class Use> LONG ReadKey(HKEY hKey, REGSAM needed, Use&& use) {
    auto key = LookupKey(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->Permits(needed))
        return ERROR_ACCESS_DENIED;
    Hive::Reader reader = HiveOf(key->Root()).Read();
    if (reader.Status() != ERROR_SUCCESS)
        return reader.Status();
    const RegistryKeyNode* node = NodeOf(reader.Root(), *key);
    return node ? use(*node) : ERROR_KEY_DELETED;
}

// Runs change(writer, node, key) under the hive's exclusive lock, the same way.
template <class Change> LONG WriteKey(HKEY hKey, REGSAM needed, Change&& change) {
    auto key = LookupKey(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->Permits(needed))
        return ERROR_ACCESS_DENIED;
    Hive::Writer writer = HiveOf(key->Root()).Write();
    if (writer.Status() != ERROR_SUCCESS)
        return writer.Status();
    const RegistryKeyNode* node = NodeOf(writer.Root(), *key);
    return node ? change(writer, *node, *key) : ERROR_KEY_DELETED;
}

} // namespace advapi
