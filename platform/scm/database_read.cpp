// Reading the services database: each service's values from one look at the machine's hive,
// kept until the hive file changes.
//
// A request reads the service it is about, so the daemon keeps what it read, each service and the
// list of names, until the hive may have changed: any change of the hive, by the daemon or by
// another process's registry functions, appends to the file or replaces it, which the watch of the
// hive tells (hive_watch.h).
#include "database.h"

#include "hive_watch.h"

#include "advapi32/registry_roots.h"
#include "advapi32/registry_tree.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace scm {
namespace {

using advapi::RegistryKeyNode;

bool NumberOf(const RegistryKeyNode& key, const char* name, DWORD& value) {
    const advapi::RegistryValue* v = key.FindValue(name);
    if (!v || v->type != REG_DWORD || v->data.size() != sizeof value)
        return false;
    std::memcpy(&value, v->data.data(), sizeof value);
    return true;
}

// A text value without the NULs that end it.
std::string TextOf(const RegistryKeyNode& key, const char* name) {
    const advapi::RegistryValue* v = key.FindValue(name);
    return v ? v->data.substr(0, v->data.find('\0')) : std::string();
}

std::vector<std::string> TextsOf(const RegistryKeyNode& key, const char* name) {
    std::vector<std::string> texts;
    const advapi::RegistryValue* v = key.FindValue(name);
    const std::string bytes = v ? v->data : std::string();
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

bool ConfigOf(const RegistryKeyNode& key, ServiceConfig& c) {
    if (!NumberOf(key, "Type", c.type))
        return false;
    c.name = key.Name();
    NumberOf(key, "Start", c.start);
    NumberOf(key, "ErrorControl", c.errorControl);
    DWORD deleteFlag = 0;
    c.markedForDelete = NumberOf(key, "DeleteFlag", deleteFlag) && deleteFlag != 0;
    c.imagePath = TextOf(key, "ImagePath");
    c.group = TextOf(key, "Group");
    c.objectName = TextOf(key, "ObjectName");
    c.displayName = TextOf(key, "DisplayName");
    c.dependencies = TextsOf(key, "DependOnService");
    for (const auto& group : TextsOf(key, "DependOnGroup"))
        c.dependencies.push_back(SC_GROUP_IDENTIFIERA + group);
    return true;
}

// Visits the Services key as the hive holds it now; false when the hive cannot be read.
template <class F> bool WithServicesKey(F&& visit) {
    advapi::Hive::Reader reader = advapi::HiveOf(advapi::HiveRoot::LocalMachine).Read();
    if (reader.Status() != ERROR_SUCCESS)
        return false;
    const RegistryKeyNode* services =
        advapi::FindKeyNamed(reader.Root(), advapi::SplitKeyPath(kServicesKey));
    if (services)
        visit(*services);
    return true;
}

// Services kept at most, the missing ones asked for included.
constexpr size_t kKeptServices = 4096;

// What has been read since the hive last changed: each service asked for (none when there is no
// such service) and the names of all.
struct KeptReadings {
    std::mutex lock;
    HiveWatch watch;
    std::map<std::string, std::optional<ServiceConfig>> services; // by folded name
    std::optional<std::vector<std::string>> names;

    // Forgets everything when the hive may have changed since the last look; before a reading.
    void Follow(const std::string& path) {
        if (watch.Unchanged(path))
            return;
        services.clear();
        names.reset();
    }
};

KeptReadings& Kept() {
    static KeptReadings* kept = new KeptReadings; // the workers use it up to the daemon's exit
    return *kept;
}

DWORD ReadServiceFromHive(const std::string& name, ServiceConfig& config, bool& readable) {
    bool found = false;
    readable = WithServicesKey([&](const RegistryKeyNode& services) {
        const RegistryKeyNode* key = name.empty() ? nullptr : services.FindSubkey(name);
        ServiceConfig c;
        if (key && ConfigOf(*key, c)) {
            config = c;
            found = true;
        }
    });
    return found ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST);
}

std::vector<std::string> ServiceNamesFromHive(bool& readable) {
    std::vector<std::string> names;
    readable = WithServicesKey([&](const RegistryKeyNode& services) {
        for (const auto& entry : services.Subkeys()) {
            ServiceConfig c;
            if (ConfigOf(*entry.second, c))
                names.push_back(c.name);
        }
    });
    return names;
}

} // namespace

const char* const kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

DWORD ReadService(const std::string& name, ServiceConfig& config) {
    std::string folded = advapi::FoldName(name);
    KeptReadings& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.Follow(advapi::HivePath(advapi::HiveRoot::LocalMachine));
    auto it = kept.services.find(folded);
    if (it != kept.services.end()) {
        if (!it->second)
            return ERROR_SERVICE_DOES_NOT_EXIST;
        config = *it->second;
        return ERROR_SUCCESS;
    }
    bool readable = false;
    DWORD error = ReadServiceFromHive(name, config, readable);
    if (readable && !name.empty()) {
        if (kept.services.size() >= kKeptServices)
            kept.services.clear(); // names asked for at random must not grow it for good
        kept.services[folded] =
            error == ERROR_SUCCESS ? std::optional<ServiceConfig>(config) : std::nullopt;
    }
    return error;
}

std::vector<std::string> ServiceNames() {
    KeptReadings& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.Follow(advapi::HivePath(advapi::HiveRoot::LocalMachine));
    if (kept.names)
        return *kept.names;
    bool readable = false;
    std::vector<std::string> names = ServiceNamesFromHive(readable);
    if (readable)
        kept.names = names;
    return names;
}

} // namespace scm
