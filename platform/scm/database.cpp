// Changes of the services database: writing a service's values, marking it, removing its key.
#include "database.h"

namespace scm {
namespace {

class Key {
  public:
    Key() = default;
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    PHKEY Out() { return &key_; }
    operator HKEY() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

LONG OpenService(const std::string& name, REGSAM access, Key& key) {
    std::string path = std::string(kServicesKey) + "\\" + name;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, key.Out());
}

LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& bytes) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size()));
}

LONG SetNumber(HKEY key, const char* name, DWORD value) {
    return SetBytes(key, name, REG_DWORD,
                    std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

LONG SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    return SetBytes(key, name, type, text + '\0');
}

LONG SetTexts(HKEY key, const char* name, const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& text : texts)
        bytes += text + '\0';
    return SetBytes(key, name, REG_MULTI_SZ, bytes + '\0');
}

// A value that is not there is as good as removed.
LONG RemoveValue(HKEY key, const char* name) {
    LONG status = RegDeleteValueA(key, name);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LONG RemoveTree(HKEY parent, const std::string& name) {
    {
        Key key;
        if (LONG status = RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS, key.Out()))
            return status;
        char child[256];
        DWORD size = sizeof child;
        while (RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS) {
            if (LONG status = RemoveTree(key, child))
                return status;
            size = sizeof child;
        }
    }
    return RegDeleteKeyA(parent, name.c_str());
}

} // namespace

DWORD WriteService(const ServiceConfig& c) {
    std::string path = std::string(kServicesKey) + "\\" + c.name;
    Key key;
    if (LONG status =
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, key.Out(), nullptr))
        return static_cast<DWORD>(status);
    std::vector<std::string> services, groups;
    for (const auto& d : c.dependencies) {
        if (d[0] == SC_GROUP_IDENTIFIERA)
            groups.push_back(d.substr(1));
        else
            services.push_back(d);
    }
    const LONG results[] = {
        SetNumber(key, "Type", c.type),
        SetNumber(key, "Start", c.start),
        SetNumber(key, "ErrorControl", c.errorControl),
        SetText(key, "ImagePath", c.imagePath, REG_EXPAND_SZ),
        SetText(key, "DisplayName", c.displayName),
        SetText(key, "ObjectName", c.objectName),
        SetTexts(key, "DependOnService", services),
        groups.empty() ? RemoveValue(key, "DependOnGroup") : SetTexts(key, "DependOnGroup", groups),
        c.group.empty() ? RemoveValue(key, "Group") : SetText(key, "Group", c.group),
    };
    for (LONG status : results) {
        if (status != ERROR_SUCCESS)
            return static_cast<DWORD>(status);
    }
    return ERROR_SUCCESS;
}

DWORD MarkForDelete(const std::string& name) {
    Key key;
    if (LONG status = OpenService(name, KEY_SET_VALUE, key))
        return static_cast<DWORD>(status);
    return static_cast<DWORD>(SetNumber(key, "DeleteFlag", 1));
}

DWORD RemoveService(const std::string& name) {
    Key services;
    if (LONG status =
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_ALL_ACCESS, services.Out()))
        return static_cast<DWORD>(status);
    return static_cast<DWORD>(RemoveTree(services, name));
}

} // namespace scm
