// The in-memory form of one hive: keys and values, found without regard to case.
//
// Names keep the case they were created with; lookups fold ASCII letters, as
// the registry does. Subkeys are kept in folded-name order (the order in which
// Windows enumerates them), values in the order they were first set.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace advapi {

// The folded (upper-case) form under which a key or value name is looked up.
std::string FoldName(const std::string& name);

// A key path split into its names; empty names (doubled or edge backslashes) are dropped.
std::vector<std::string> SplitKeyPath(const std::string& path);
std::string JoinKeyPath(const std::vector<std::string>& names);

// Windows' limits, in characters (a byte each here): a key's own name, a value's name, and how
// many keys deep a tree may go below its root.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

// Why a name cannot be in a hive, or null when it can: a key name is 1 to 255 characters
// without NUL or backslash, a value name at most 16,383 without NUL.
const char* KeyNameFault(const std::string& name);
const char* ValueNameFault(const std::string& name);

struct RegistryValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // the raw bytes as written
};

class RegistryKeyNode {
  public:
    explicit RegistryKeyNode(std::string name = "") : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }

    RegistryKeyNode* FindSubkey(const std::string& name) const;
    // The subkey, created with this spelling when it is missing.
    RegistryKeyNode& SubkeyForWriting(const std::string& name);
    bool RemoveSubkey(const std::string& name);
    const std::map<std::string, std::unique_ptr<RegistryKeyNode>>& Subkeys() const {
        return subkeys_;
    }

    const RegistryValue* FindValue(const std::string& name) const;
    void SetValue(const std::string& name, DWORD type, std::string data);
    bool RemoveValue(const std::string& name);
    const std::vector<RegistryValue>& Values() const { return values_; }

  private:
    std::string name_;
    std::map<std::string, std::unique_ptr<RegistryKeyNode>> subkeys_; // by folded name
    std::vector<RegistryValue> values_;
    std::unordered_map<std::string, size_t> valueIndex_; // folded name -> place in values_
};

// Follows names down from a key; null when one is missing.
const RegistryKeyNode* FindKeyNamed(const RegistryKeyNode& root,
                                    const std::vector<std::string>& names);
// The same with names already folded.
const RegistryKeyNode* FindKey(const RegistryKeyNode& root,
                               const std::vector<std::string>& foldedPath);

} // namespace advapi
