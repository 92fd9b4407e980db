// Reading the services database: each service's values from one look at the machine's hive,
// kept until the hive file changes.
//
// A request reads the service it is about, so the daemon keeps what it read, each service and the
// list of names, with the hive file's identity, size and times when the reading began; any change
// of the hive, by the daemon or by another process's registry functions, appends to the file or
// replaces it, so one stat() tells whether what is kept still holds.
#include "database.h"

#include "advapi32/registry_roots.h"
#include "advapi32/registry_tree.h"
#include "host/files.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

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

// What the hive file looks like: a change makes it grow, or puts another file in its place.
struct HiveStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool operator==(const HiveStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               Same(modified, o.modified) && Same(changed, o.changed);
    }
    static bool Same(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

// The hive file's stamp now; false when it cannot be looked at (nothing is kept then).
bool StampOfHive(const std::string& path, HiveStamp& stamp) {
    struct stat st;
    stamp = HiveStamp();
    if (host::Stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return true;
}

// What has been read since the hive last changed: each service asked for (none when there is no
// such service) and the names of all.
struct KeptReadings {
    std::mutex lock;
    std::string machine; // the hive's path: a daemon serves one machine, its tests several
    HiveStamp stamp;
    std::map<std::string, std::optional<ServiceConfig>> services; // by folded name
    std::optional<std::vector<std::string>> names;

    // Forgets everything when the hive changed since.
    void Follow(const HiveStamp& now, const std::string& path) {
        if (now == stamp && path == machine)
            return;
        stamp = now;
        machine = path;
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
    std::string path = advapi::HivePath(advapi::HiveRoot::LocalMachine);
    HiveStamp before;
    bool stamped = StampOfHive(path, before); // before the reading: a change after it counts
    std::string folded = advapi::FoldName(name);
    KeptReadings& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (stamped) {
        kept.Follow(before, path);
        auto it = kept.services.find(folded);
        if (it != kept.services.end()) {
            if (!it->second)
                return ERROR_SERVICE_DOES_NOT_EXIST;
            config = *it->second;
            return ERROR_SUCCESS;
        }
    }
    bool readable = false;
    DWORD error = ReadServiceFromHive(name, config, readable);
    if (stamped && readable && !name.empty()) {
        if (kept.services.size() >= kKeptServices)
            kept.services.clear(); // names asked for at random must not grow it for good
        kept.services[folded] =
            error == ERROR_SUCCESS ? std::optional<ServiceConfig>(config) : std::nullopt;
    }
    return error;
}

std::vector<std::string> ServiceNames() {
    std::string path = advapi::HivePath(advapi::HiveRoot::LocalMachine);
    HiveStamp before;
    bool stamped = StampOfHive(path, before);
    KeptReadings& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (stamped)
        kept.Follow(before, path);
    if (stamped && kept.names)
        return *kept.names;
    bool readable = false;
    std::vector<std::string> names = ServiceNamesFromHive(readable);
    if (stamped && readable)
        kept.names = names;
    return names;
}

} // namespace scm
