// The hive files of the predefined roots, their directories, and the caller's rights on them.
#include "registry_roots.h"

#include "../host/faults.h"
#include "../host/machine.h"
#include "registry_io.h"

#include <cerrno>
#include <map>
#include <unistd.h>

namespace advapi {
namespace {

const char kRegistryDirectory[] = "registry";
const char kUsersDirectory[] = "registry/users";
const char kUserHiveName[] = "user.hive";
// A user directory that turns out someone else's as soon as made is given up after so many.
constexpr int kDirectoryAttempts = 4;

bool CallerIsAdministrator() {
    return geteuid() == 0;
}

std::string Parent(const std::string& path) {
    return path.substr(0, path.find_last_of('/'));
}

// mkdir leaves out what the umask takes away; these modes must hold exactly.
bool MakeDirectory(const std::string& path, mode_t mode) {
    return host::Mkdir(path.c_str(), mode) == 0 && host::Chmod(path.c_str(), mode) == 0;
}

// The registry's directories; the administrator's own user directory is there before the
// users' directory opens to everyone, so no one can take its name first.
void PrepareRegistryDirectories() {
    MakeDirectory(host::MachinePath(kRegistryDirectory), 0755);
    std::string users = host::MachinePath(kUsersDirectory);
    if (!CallerIsAdministrator()) {
        MakeDirectory(users, 01777);
    } else if (MakeDirectory(users, 0700)) {
        MakeDirectory(users + "/0", 0700);
        host::Chmod(users.c_str(), 01777);
    }
}

// A directory that belongs to the caller alone.
bool Trusted(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// The administrator is not bound by the users' directory's sticky bit.
bool MoveAside(const std::string& dir, const struct stat& st) {
    std::string aside = dir + ".taken-by-" + std::to_string(st.st_uid) + "." +
                        std::to_string(static_cast<unsigned long long>(st.st_ino));
    if (host::Rename(dir.c_str(), aside.c_str()) != 0)
        return false;
    host::WriteMachineLog("registry: " + dir + " belonged to user " + std::to_string(st.st_uid) +
                          ", not to the administrator; moved to " + aside);
    return true;
}

// A hive of the layout before per-user directories (users/<uid>.hive) moves into the new one.
void TakeOverEarlierHive(const std::string& dir) {
    std::string earlier = dir + ".hive";
    struct stat st;
    if (host::Lstat(earlier.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        host::Rename(earlier.c_str(), (dir + "/" + kUserHiveName).c_str());
}

} // namespace

std::string HivePath(HiveRoot root) {
    if (root == HiveRoot::LocalMachine)
        return host::MachinePath("registry/machine.hive");
    return host::MachinePath(std::string(kUsersDirectory) + "/" + std::to_string(geteuid()) + "/" +
                             kUserHiveName);
}

LONG PrepareHiveDirectory(const std::string& hivePath, bool perUser) {
    PrepareRegistryDirectories();
    if (!perUser)
        return ERROR_SUCCESS;
    std::string dir = Parent(hivePath);
    for (int attempt = 0; attempt < kDirectoryAttempts; ++attempt) {
        struct stat st;
        if (host::Lstat(dir.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return StatusFromErrno(errno);
            if (MakeDirectory(dir, 0700))
                TakeOverEarlierHive(dir);
            else if (errno != EEXIST)
                return StatusFromErrno(errno);
            continue;
        }
        if (Trusted(st))
            return ERROR_SUCCESS;
        if (!CallerIsAdministrator() || !MoveAside(dir, st)) {
            host::WriteMachineLog("registry: " + dir + " belongs to user " +
                                  std::to_string(st.st_uid) + ": user " +
                                  std::to_string(geteuid()) + " cannot keep a hive there");
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_ACCESS_DENIED;
}

LONG CheckHiveDirectory(const std::string& hivePath) {
    struct stat st;
    if (host::Lstat(Parent(hivePath).c_str(), &st) != 0)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    if (Trusted(st))
        return ERROR_SUCCESS;
    return CallerIsAdministrator() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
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
