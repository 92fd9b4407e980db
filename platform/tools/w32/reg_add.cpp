// reg add: creates a key, and sets one of its values from typed text.
#include "reg_operations.h"

namespace w32tool {
namespace {

bool ValueExists(HKEY key, const std::string& name) {
    return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string Shown(const std::string& name) {
    return name.empty() ? "(Default)" : name;
}

} // namespace

int RegAdd(const RegKeyName& name, const RegOptions& options) {
    DWORD type = REG_SZ;
    if (!ParseType(options.type, type))
        return FailWith("Invalid value type \"" + options.type + "\".");
    std::string bytes, error;
    if (!ParseData(type, options.data, options.separator, bytes, error))
        return FailWith(error);
    HKEY key;
    LONG status =
        RegCreateKeyExA(name.root, name.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return Fail(status);
    // A value is set when one is named, or when data or a type is given for the default one.
    bool setValue = options.ValueGiven() || options.hasData || options.typed;
    std::string value = options.ValueName();
    if (setValue && !options.force && ValueExists(key, value) &&
        !Confirm("Value " + Shown(value) + " exists, overwrite(Yes/No)? ")) {
        RegCloseKey(key);
        return Canceled();
    }
    if (setValue)
        status =
            RegSetValueExA(key, value.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? Succeeded() : Fail(status);
}

} // namespace w32tool
