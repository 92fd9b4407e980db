// The machine's network namespace: made, entered, left and removed, and entered at start-up.
//
// Past the fault table, as the settings are: the network a process runs on is part of the
// machine, and an injected fault is meant for what runs on it.
#include "machinenetwork.h"

#include "machine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

const char* const kThreadNetwork = "/proc/thread-self/ns/net";

std::string Reason(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

unsigned long long InodeOf(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The namespace mounted on the path, open; -1 when the path holds none (not made, or removed).
int OpenNamespace(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct statfs fs;
    if (fd >= 0 && (fstatfs(fd, &fs) != 0 || fs.f_type != NSFS_MAGIC)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Serialises the making and the removing of one machine's namespace between processes.
class NetworkLock {
  public:
    explicit NetworkLock(const std::string& prefix) {
        std::string directory = prefix + "/network";
        mkdir(directory.c_str(), 0755);
        std::string path = directory + "/lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        int rc = -1;
        while (fd_ >= 0 && (rc = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0)
            failure_ = Reason("cannot take " + path, errno);
    }
    ~NetworkLock() {
        if (fd_ >= 0)
            close(fd_);
    }
    NetworkLock(const NetworkLock&) = delete;
    NetworkLock& operator=(const NetworkLock&) = delete;
    bool Held() const { return failure_.empty(); }
    const std::string& Failure() const { return failure_; }

  private:
    int fd_ = -1;
    std::string failure_;
};

// The interface's flags through a datagram socket of the calling thread's namespace.
int BringLoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int err = 0;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        err = errno;
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (err == 0 && ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        err = errno;
    close(fd);
    return err;
}

// A thread of its own unshares its network, brings the loopback up and mounts its namespace on
// the path, then ends: the caller's threads stay where they are.
bool CreateNamespace(const std::string& path, std::string& failure) {
    int point = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (point < 0) {
        failure = Reason("cannot create " + path, errno);
        return false;
    }
    close(point);
    auto make = [&path, &failure] {
        if (unshare(CLONE_NEWNET) != 0) {
            failure = Reason("cannot make a network namespace", errno);
        } else if (int err = BringLoopbackUp()) {
            failure = Reason("cannot bring the loopback up", err);
        } else if (mount(kThreadNetwork, path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            failure = Reason("cannot mount the network namespace on " + path, errno);
        }
    };
    try {
        std::thread(make).join();
    } catch (const std::system_error& e) { // before main, where nothing would catch it
        failure = Reason("cannot start a thread to make the network namespace", e.code().value());
    }
    return failure.empty();
}

// The machine's namespace, open, made first when it has none; -1 with the reason when neither.
int OpenMachineNamespace(const std::string& prefix, std::string& failure) {
    std::string path = MachineNetworkPath(prefix);
    int fd = OpenNamespace(path);
    if (fd >= 0)
        return fd;
    NetworkLock lock(prefix);
    if (!lock.Held()) {
        failure = lock.Failure();
        return -1;
    }
    fd = OpenNamespace(path); // another process may have made it meanwhile
    if (fd < 0 && CreateNamespace(path, failure)) {
        fd = OpenNamespace(path);
        WriteMachineLog(prefix, "made the machine's own network, " + path);
    }
    return fd;
}

// Moves the calling thread into the open namespace, unless it is in it already.
bool Join(int fd, const std::string& prefix, std::string& failure) {
    if (InodeOf(fd) == CurrentNetworkInode())
        return true;
    if (setns(fd, CLONE_NEWNET) == 0)
        return true;
    failure = Reason("cannot join the network of " + MachineNetworkPath(prefix), errno);
    return false;
}

// A process that cannot reach its machine's network says so once, not at every socket.
void ReportOutsideOnce(const std::string& prefix, const std::string& failure) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    WriteMachineLog(prefix,
                    "network = own: sockets of this process are on the host's network: " + failure);
}

// The prefix of the machine whose own network this process took at its start; empty when none.
std::string& EnteredAtStart() {
    static std::string prefix;
    return prefix;
}

// Only a text with the word can set the network (keys are case-blind): most machines have none,
// and their processes skip the parse.
bool MayNameNetwork(const std::string& text) {
    const std::string_view word = "network";
    auto sameLetter = [](char a, char b) { return std::tolower(a & 0xff) == b; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), sameLetter) !=
           text.end();
}

// Enters the network of the machine at prefix when machine.conf says network = own; entered
// tells whether it did.
bool EnterIfOwn(const std::string& prefix, std::string& failure, bool& entered) {
    entered = false;
    std::string text;
    if (!ReadMachineConfigText(prefix, text) || !MayNameNetwork(text))
        return true;
    MachineConfig m;
    std::vector<std::string> ignored;
    ParseMachineConfig(text, m, ignored);
    if (!m.ownNetwork)
        return true;
    entered = EnterMachineNetwork(prefix, failure);
    return entered;
}

// Every process of a machine with its own network enters it before its main, while it has one
// thread, so that all of its threads and children are in it.
__attribute__((constructor)) void EnterAtStart() {
    std::string prefix = PrefixFromEnvironment(), failure;
    bool entered = false;
    if (EnterIfOwn(prefix, failure, entered)) {
        if (entered)
            EnteredAtStart() = prefix;
        return;
    }
    std::string line = "network = own: this process runs on the host's network: " + failure;
    std::fprintf(stderr, "w32: %s\n", line.c_str());
    WriteMachineLog(prefix, line);
}

} // namespace

std::string MachineNetworkPath(const std::string& prefix) {
    return prefix + "/network/namespace";
}

unsigned long long MachineNetworkInode(const std::string& prefix) {
    int fd = OpenNamespace(MachineNetworkPath(prefix));
    if (fd < 0)
        return 0;
    unsigned long long inode = InodeOf(fd);
    close(fd);
    return inode;
}

unsigned long long CurrentNetworkInode() {
    struct stat st;
    return stat(kThreadNetwork, &st) == 0 ? st.st_ino : 0;
}

std::vector<int> ProcessesOnNetwork(unsigned long long inode) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        int pid = std::atoi(entry->d_name);
        struct stat st;
        std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
        if (pid > 0 && stat(path.c_str(), &st) == 0 && st.st_ino == inode)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool EnterMachineNetwork(const std::string& prefix, std::string& failure) {
    int fd = OpenMachineNamespace(prefix, failure);
    if (fd < 0)
        return false;
    bool joined = Join(fd, prefix, failure);
    close(fd);
    return joined;
}

bool EnterNetworkOfMachineAt(const std::string& prefix, std::string& failure) {
    bool entered;
    return EnterIfOwn(prefix, failure, entered);
}

bool RemoveMachineNetwork(const std::string& prefix, std::string& failure) {
    struct stat st;
    if (lstat((prefix + "/network").c_str(), &st) != 0)
        return true; // never made
    NetworkLock lock(prefix);
    if (!lock.Held()) {
        failure = lock.Failure();
        return false;
    }
    std::string path = MachineNetworkPath(prefix);
    // Detached, as processes of the machine may hold it open; they keep it until they end.
    bool unmounted = false;
    for (int fd; (fd = OpenNamespace(path)) >= 0; unmounted = true) {
        close(fd);
        if (umount2(path.c_str(), MNT_DETACH) != 0) {
            failure = Reason("cannot unmount " + path, errno);
            return false;
        }
    }
    if (unmounted)
        WriteMachineLog(prefix, "removed the machine's own network");
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        failure = Reason("cannot remove " + path, errno);
        return false;
    }
    return true;
}

MachineNetworkScope::MachineNetworkScope(const std::string& prefix) {
    int target = OpenMachineNamespace(prefix, failure_);
    if (target < 0)
        return;
    if (InodeOf(target) == CurrentNetworkInode()) {
        inside_ = true;
    } else if ((home_ = open(kThreadNetwork, O_RDONLY | O_CLOEXEC)) < 0) {
        failure_ = Reason(std::string("cannot open ") + kThreadNetwork, errno);
    } else if (!(inside_ = Join(target, prefix, failure_))) {
        close(home_);
        home_ = -1;
    }
    close(target);
}

MachineNetworkScope::~MachineNetworkScope() {
    if (home_ < 0)
        return;
    if (setns(home_, CLONE_NEWNET) != 0) {
        // The thread came from there a moment ago, with the privilege to leave it again.
        std::perror("w32: cannot return to the network this thread came from");
        std::abort();
    }
    close(home_);
}

int SocketOnMachineNetwork(int domain, int type, int protocol) {
    // A process that took its machine's network at its start stays on it, even once the network
    // has been removed: a lingering one must not make it again for the machine being torn down.
    const MachineConfig& m = Machine();
    if (!m.ownNetwork || m.prefix == EnteredAtStart())
        return ::socket(domain, type, protocol);
    int fd, err;
    {
        MachineNetworkScope scope(m.prefix);
        if (!scope.Inside())
            ReportOutsideOnce(m.prefix, scope.Failure());
        fd = ::socket(domain, type, protocol);
        err = errno;
    }
    errno = err;
    return fd;
}

} // namespace host
