// reg delete: a key with everything below it, one value, or all values of a key.
#include "reg_operations.h"

#include <vector>

namespace w32tool {
namespace {

LONG SubkeyNames(HKEY root, const std::string& path, std::vector<std::string>& names) {
    HKEY key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = ReadSubkeyNames(key, names);
    RegCloseKey(key);
    return status;
}

// RegDeleteKeyA takes only keys without subkeys: the deepest go first. One path is extended
// and cut back, so that the memory needed grows with the depth of the tree, not its square.
LONG DeleteTree(HKEY root, std::string path) {
    struct Level {
        std::vector<std::string> names; // the subkeys still to delete
        size_t next = 0;
        size_t pathLength; // of the key's path, to cut the path back to
    };
    std::vector<Level> levels(1);
    levels.back().pathLength = path.size();
    if (LONG status = SubkeyNames(root, path, levels.back().names))
        return status;
    while (!levels.empty()) {
        Level& level = levels.back();
        path.resize(level.pathLength);
        if (level.next == level.names.size()) {
            if (LONG status = RegDeleteKeyA(root, path.c_str()))
                return status;
            levels.pop_back();
            continue;
        }
        path += "\\" + level.names[level.next++];
        Level below;
        below.pathLength = path.size();
        if (LONG status = SubkeyNames(root, path, below.names))
            return status;
        levels.push_back(std::move(below));
    }
    return ERROR_SUCCESS;
}

LONG DeleteValues(HKEY key, const RegOptions& options) {
    std::vector<std::string> names;
    if (!options.allValues) {
        names.push_back(options.ValueName());
    } else {
        for (DWORD i = 0;; ++i) {
            char name[16384];
            DWORD length = sizeof name;
            LONG status = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            if (status != ERROR_SUCCESS)
                return status;
            names.push_back(name);
        }
    }
    for (const auto& name : names) {
        if (LONG status = RegDeleteValueA(key, name.c_str()))
            return status;
    }
    return ERROR_SUCCESS;
}

int DeleteValuesOfKey(const RegKeyName& name, const RegOptions& options) {
    HKEY key;
    LONG status =
        RegOpenKeyExA(name.root, name.subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    std::string question =
        options.allValues
            ? "Delete all values under the registry key " + name.FullName() + " (Yes/No)? "
            : "Delete the registry value " + (options.named ? options.name : "(Default)") +
                  " (Yes/No)? ";
    if (!options.allValues && RegQueryValueExA(key, options.ValueName().c_str(), nullptr, nullptr,
                                               nullptr, nullptr) != ERROR_SUCCESS)
        status = ERROR_FILE_NOT_FOUND;
    else if (!options.force && !Confirm(question)) {
        RegCloseKey(key);
        return Canceled();
    } else
        status = DeleteValues(key, options);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? Succeeded() : Fail(status);
}

} // namespace

int RegDelete(const RegKeyName& name, const RegOptions& options) {
    if (options.ValueGiven() || options.allValues)
        return DeleteValuesOfKey(name, options);
    if (name.subkey.empty())
        return FailWith("Invalid key name.");
    HKEY key;
    LONG status = RegOpenKeyExA(name.root, name.subkey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    RegCloseKey(key);
    if (!options.force &&
        !Confirm("Permanently delete the registry key " + name.FullName() + " (Yes/No)? "))
        return Canceled();
    status = DeleteTree(name.root, name.subkey);
    return status == ERROR_SUCCESS ? Succeeded() : Fail(status);
}

} // namespace w32tool
