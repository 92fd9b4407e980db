// Keys and values of a hive in memory, matched without regard to case.
#include "registry_tree.h"

namespace advapi {

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string JoinKeyPath(const std::vector<std::string>& names) {
    std::string path;
    for (const auto& name : names) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

const char* KeyNameFault(const std::string& name) {
    if (name.empty())
        return "an empty key name";
    if (name.size() > kMaxKeyNameLength)
        return "a key name longer than 255 characters";
    if (name.find('\0') != std::string::npos)
        return "a key name with a NUL byte";
    if (name.find('\\') != std::string::npos)
        return "a key name with a backslash";
    return nullptr;
}

const char* ValueNameFault(const std::string& name) {
    if (name.size() > kMaxValueNameLength)
        return "a value name longer than 16,383 characters";
    if (name.find('\0') != std::string::npos)
        return "a value name with a NUL byte";
    return nullptr;
}

RegistryKeyNode* RegistryKeyNode::FindSubkey(const std::string& name) const {
    auto it = subkeys_.find(FoldName(name));
    return it == subkeys_.end() ? nullptr : it->second.get();
}

RegistryKeyNode& RegistryKeyNode::SubkeyForWriting(const std::string& name) {
    auto& slot = subkeys_[FoldName(name)];
    if (!slot)
        slot = std::make_unique<RegistryKeyNode>(name);
    return *slot;
}

bool RegistryKeyNode::RemoveSubkey(const std::string& name) {
    return subkeys_.erase(FoldName(name)) > 0;
}

const RegistryValue* RegistryKeyNode::FindValue(const std::string& name) const {
    auto it = valueIndex_.find(FoldName(name));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void RegistryKeyNode::SetValue(const std::string& name, DWORD type, std::string data) {
    std::string folded = FoldName(name);
    auto it = valueIndex_.find(folded);
    if (it != valueIndex_.end()) {
        // A value set again keeps its place and its first spelling, as on Windows.
        RegistryValue& value = values_[it->second];
        value.type = type;
        value.data = std::move(data);
        return;
    }
    valueIndex_.emplace(std::move(folded), values_.size());
    values_.push_back(RegistryValue{name, type, std::move(data)});
}

bool RegistryKeyNode::RemoveValue(const std::string& name) {
    auto it = valueIndex_.find(FoldName(name));
    if (it == valueIndex_.end())
        return false;
    size_t place = it->second;
    valueIndex_.erase(it);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(place));
    for (auto& entry : valueIndex_) {
        if (entry.second > place)
            --entry.second;
    }
    return true;
}

const RegistryKeyNode* FindKeyNamed(const RegistryKeyNode& root,
                                    const std::vector<std::string>& names) {
    const RegistryKeyNode* key = &root;
    for (const auto& name : names) {
        key = key->FindSubkey(name);
        if (!key)
            return nullptr;
    }
    return key;
}

const RegistryKeyNode* FindKey(const RegistryKeyNode& root,
                               const std::vector<std::string>& foldedPath) {
    const RegistryKeyNode* key = &root;
    for (const auto& folded : foldedPath) {
        auto it = key->Subkeys().find(folded);
        if (it == key->Subkeys().end())
            return nullptr;
        key = it->second.get();
    }
    return key;
}

} // namespace advapi
