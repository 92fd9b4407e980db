// The services database in the registry: reading, writing and removing a service's key.
#include "database.h"

#include <strings.h>

namespace scm {
namespace {

const char* const kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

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

bool QueryBytes(HKEY key, const char* name, DWORD& type, std::string& bytes) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    bytes.assign(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &size) !=
        ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    return true;
}

bool QueryNumber(HKEY key, const char* name, DWORD& value) {
    DWORD type;
    std::string bytes;
    if (!QueryBytes(key, name, type, bytes) || type != REG_DWORD || bytes.size() != sizeof value)
        return false;
    value = *reinterpret_cast<const DWORD*>(bytes.data());
    return true;
}

// A text value without the NULs that end it.
std::string QueryText(HKEY key, const char* name) {
    DWORD type;
    std::string bytes;
    if (!QueryBytes(key, name, type, bytes))
        return "";
    return bytes.substr(0, bytes.find('\0'));
}

std::vector<std::string> QueryTexts(HKEY key, const char* name) {
    DWORD type;
    std::string bytes;
    std::vector<std::string> texts;
    if (!QueryBytes(key, name, type, bytes))
        return texts;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end == start)
            break;
        texts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return texts;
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

// The names of the keys below Services, services or not.
std::vector<std::string> ServiceKeys() {
    std::vector<std::string> names;
    Key services;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, services.Out()) !=
        ERROR_SUCCESS)
        return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(services, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            return names;
        names.push_back(name);
    }
}

// The spelling under which the key was created.
std::string KeyName(const std::string& name) {
    for (const auto& key : ServiceKeys()) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return key;
    }
    return name;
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

DWORD ReadService(const std::string& name, ServiceConfig& config) {
    Key key;
    if (OpenService(name, KEY_READ, key) != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    ServiceConfig c;
    if (!QueryNumber(key, "Type", c.type))
        return ERROR_SERVICE_DOES_NOT_EXIST;
    c.name = KeyName(name);
    QueryNumber(key, "Start", c.start);
    QueryNumber(key, "ErrorControl", c.errorControl);
    DWORD deleteFlag = 0;
    c.markedForDelete = QueryNumber(key, "DeleteFlag", deleteFlag) && deleteFlag != 0;
    c.imagePath = QueryText(key, "ImagePath");
    c.group = QueryText(key, "Group");
    c.objectName = QueryText(key, "ObjectName");
    c.displayName = QueryText(key, "DisplayName");
    c.dependencies = QueryTexts(key, "DependOnService");
    for (const auto& group : QueryTexts(key, "DependOnGroup"))
        c.dependencies.push_back(SC_GROUP_IDENTIFIERA + group);
    config = c;
    return ERROR_SUCCESS;
}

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

std::vector<std::string> ServiceNames() {
    std::vector<std::string> names;
    for (const auto& key : ServiceKeys()) {
        ServiceConfig config;
        if (ReadService(key, config) == ERROR_SUCCESS)
            names.push_back(config.name);
    }
    return names;
}

} // namespace scm
