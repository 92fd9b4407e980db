// w32-scm: the service control manager of one emulated machine (the one W32_PREFIX names).
//
//   w32-scm [--ready-fd=N]
//
// One daemon per machine: a second one finds <prefix>/scm/daemon.lock taken and
// ends. With --ready-fd it writes "ready" to that descriptor once it accepts
// requests (or why it cannot) and closes it; "w32 machine start" waits for that.
// Then it starts the automatic services and serves until asked to stop.
#include "listener.h"
#include "log.h"
#include "starting.h"
#include "statefile.h"
#include "workers.h"

#include "host/machine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void Tell(int fd, const std::string& text) {
    if (fd < 0)
        return;
    std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) < 0) {
        // the starter has gone; the daemon runs on all the same
    }
    close(fd);
}

int ReadyDescriptor(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--ready-fd=", 11) == 0)
            return std::atoi(argv[i] + 11);
    }
    return -1;
}

// The lock is held for the daemon's life; it is never handed to a service process. Like the
// rest of the start-up it is taken past the fault table (see ListenForRequests).
bool TakeDaemonLock(std::string& failure) {
    std::string path = host::MachinePath("scm/daemon.lock");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    failure = fd >= 0 && errno == EWOULDBLOCK
                  ? "The service control manager of this machine is already running."
                  : "cannot take " + path + ": " + std::strerror(errno);
    return false;
}

// A machine whose prefix has been removed (a test's throw-away machine, say) has no
// services left to manage: the daemon goes with it instead of lingering.
void EndWithTheMachine() {
    std::string path = host::MachinePath("scm/daemon.lock");
    struct stat mine;
    if (stat(path.c_str(), &mine) != 0)
        return;
    std::thread([path, mine] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            struct stat now;
            if (stat(path.c_str(), &now) != 0 || now.st_ino != mine.st_ino) {
                scm::Log("the machine's prefix is gone; ending");
                std::_Exit(0);
            }
        }
    }).detach();
}

int Fail(int readyFd, const std::string& message) {
    scm::Log("%s", message.c_str());
    Tell(readyFd, message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    int readyFd = ReadyDescriptor(argc, argv);
    setsid(); // no terminal's signals reach the daemon
    std::signal(SIGPIPE, SIG_IGN);
    host::MakeDirectories(host::MachinePath("scm"), 0700);
    scm::OpenLog();
    std::string failure;
    if (!TakeDaemonLock(failure))
        return Fail(readyFd, failure);
    int listener = scm::ListenForRequests(failure);
    if (listener < 0)
        return Fail(readyFd, failure);
    if (!scm::StartWorkers())
        return Fail(readyFd, "cannot start the threads that answer requests");
    scm::LoadState(scm::TheManager());
    scm::AdoptRuns();
    std::vector<std::string> automatic = scm::AutomaticServices();
    scm::Log("started as process %d", static_cast<int>(getpid()));
    EndWithTheMachine();
    Tell(readyFd, "ready");
    std::thread(scm::StartAutomaticServices, automatic).detach();
    scm::ServeForever(listener);
}
