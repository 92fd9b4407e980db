// The hive files of the predefined roots, and the caller's rights on them.
#include "registry_roots.h"

#include "../host/faults.h"
#include "../host/machine.h"

#include <map>
#include <unistd.h>

namespace advapi {
namespace {

const char kRegistryDirectory[] = "registry";
const char kUsersDirectory[] = "registry/users";

bool CallerIsAdministrator() {
    return geteuid() == 0;
}

std::string HivePath(HiveRoot root) {
    if (root == HiveRoot::LocalMachine)
        return host::MachinePath("registry/machine.hive");
    return host::MachinePath(std::string(kUsersDirectory) + "/" + std::to_string(geteuid()) +
                             ".hive");
}

// mkdir leaves out what the umask takes away; these modes must hold exactly.
void MakeDirectory(const std::string& path, mode_t mode) {
    if (host::Mkdir(path.c_str(), mode) == 0)
        host::Chmod(path.c_str(), mode);
}

} // namespace

void PrepareRegistryDirectories() {
    MakeDirectory(host::MachinePath(kRegistryDirectory), 0755);
    MakeDirectory(host::MachinePath(kUsersDirectory), 01777);
}

Hive& HiveOf(HiveRoot root) {
    static std::mutex lock;
    // Hives stay for the life of the process: a reader may still hold one.
    static auto* hives = new std::map<std::string, std::unique_ptr<Hive>>;
    std::string path = HivePath(root);
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = (*hives)[path];
    if (!slot) {
        bool machine = root == HiveRoot::LocalMachine;
        slot = std::make_unique<Hive>(path, machine ? 0644 : 0600, !machine);
    }
    return *slot;
}

REGSAM AllowedAccess(HiveRoot root) {
    if (root == HiveRoot::LocalMachine && !CallerIsAdministrator())
        return KEY_READ;
    return KEY_ALL_ACCESS;
}

} // namespace advapi
