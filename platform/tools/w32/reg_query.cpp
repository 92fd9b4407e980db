// reg query: a key's values and subkeys, or one value, printed as Windows' reg prints them.
#include "reg_operations.h"

#include <cstdio>
#include <strings.h>
#include <vector>

namespace w32tool {
namespace {

struct Value {
    std::string name;
    DWORD type;
    std::string data;
};

void PrintValue(const Value& v) {
    std::printf("    %s    %s    %s\n", v.name.empty() ? "(Default)" : v.name.c_str(),
                TypeName(v.type).c_str(), FormatData(v.type, v.data).c_str());
}

LONG ReadValues(HKEY key, std::vector<Value>& values) {
    DWORD count = 0, longestName = 0, largestData = 0;
    LONG status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &count, &longestName, &largestData, nullptr, nullptr);
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i) {
        std::vector<char> name(longestName + 1);
        std::string data(largestData, '\0');
        DWORD nameLength = longestName + 1, size = largestData, type = 0;
        status = RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type,
                               reinterpret_cast<LPBYTE>(&data[0]), &size);
        if (status == ERROR_SUCCESS)
            values.push_back(Value{name.data(), type, data.substr(0, size)});
    }
    return status;
}

// What reg query shows of one key: its values and the names of its subkeys.
LONG ReadKey(HKEY root, const std::string& path, std::vector<Value>& values,
             std::vector<std::string>& names) {
    HKEY key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    status = ReadValues(key, values);
    if (status == ERROR_SUCCESS)
        status = ReadSubkeyNames(key, names);
    RegCloseKey(key);
    return status;
}

// Prints a key and, with /s, every key below it, depth first in the registry's order. Only
// one key is open at a time and one path is extended and cut back, so that the memory needed
// grows with the depth of the tree, not with its square.
LONG PrintTree(const RegKeyName& start, bool subkeys) {
    struct Level {
        std::vector<std::string> names; // the subkeys still to print
        size_t next = 0;
        size_t pathLength; // of the key's path, to cut the path back to
    };
    std::string path = start.subkey;
    std::vector<Level> levels;
    for (;;) {
        std::vector<Value> values;
        Level level;
        level.pathLength = path.size();
        if (LONG status = ReadKey(start.root, path, values, level.names))
            return status;
        std::printf("\n%s\n",
                    path.empty() ? start.rootName.c_str() : (start.rootName + "\\" + path).c_str());
        for (const auto& v : values)
            PrintValue(v);
        if (!subkeys) {
            if (!level.names.empty())
                std::printf("\n");
            for (const auto& name : level.names)
                std::printf("%s\\%s\n", start.FullName().c_str(), name.c_str());
            return ERROR_SUCCESS;
        }
        levels.push_back(std::move(level));
        while (!levels.empty() && levels.back().next == levels.back().names.size())
            levels.pop_back();
        if (levels.empty())
            return ERROR_SUCCESS;
        Level& parent = levels.back();
        path.resize(parent.pathLength);
        if (!path.empty())
            path += '\\';
        path += parent.names[parent.next++];
    }
}

// The value is shown under the name it was stored with, whatever case was asked for.
LONG PrintOneValue(HKEY key, const std::string& fullName, const std::string& name) {
    std::vector<Value> values;
    LONG status = ReadValues(key, values);
    if (status != ERROR_SUCCESS)
        return status;
    for (const auto& v : values) {
        if (strcasecmp(v.name.c_str(), name.c_str()) == 0) {
            std::printf("\n%s\n", fullName.c_str());
            PrintValue(v);
            std::printf("\n");
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

} // namespace

LONG ReadSubkeyNames(HKEY key, std::vector<std::string>& names) {
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
        names.push_back(name);
    }
}

int RegQuery(const RegKeyName& name, const RegOptions& options) {
    HKEY key;
    LONG status = RegOpenKeyExA(name.root, name.subkey.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    if (options.ValueGiven())
        status = PrintOneValue(key, name.FullName(), options.ValueName());
    RegCloseKey(key);
    if (!options.ValueGiven())
        status = PrintTree(name, options.subkeys);
    return status == ERROR_SUCCESS ? 0 : Fail(status);
}

} // namespace w32tool
