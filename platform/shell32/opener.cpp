// Choosing the user's opener and starting it without a shell.
#include "opener.h"

#include "settings.h"

#include "../host/files.h"
#include "../host/processes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace shell {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (host::Access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool HasDesktop() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Openers started and not yet seen to end. They are reaped when the next one starts rather than
// by a thread that waits for each: a program that ends right after opening an address (as a
// launcher does) would otherwise wait at its exit for that thread to be scheduled and end. An
// opener left over at the exit is the host's init's to reap.
std::mutex startedLock;
std::vector<pid_t> started;

void ReapEndedOpeners() {
    int status = 0;
    started.erase(
        std::remove_if(started.begin(), started.end(),
                       [&status](pid_t pid) { return waitpid(pid, &status, WNOHANG) != 0; }),
        started.end());
}

// Starts the program with the target as its one argument; the caller never waits for it.
bool Spawn(const std::string& program, const std::string& target) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(target.c_str()), nullptr};
    std::lock_guard<std::mutex> guard(startedLock);
    ReapEndedOpeners();
    pid_t pid = 0;
    if (host::PosixSpawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    started.push_back(pid);
    return true;
}

OpenOutcome TellUser(const std::string& target, bool opened) {
    std::fprintf(stderr, "Open this address in your browser: %s\n", target.c_str());
    return {opened, "message"};
}

} // namespace

OpenOutcome OpenWithUserOpener(const std::string& target) {
    const std::string configured = settings::MachineValue("opener");
    if (strcasecmp(configured.c_str(), "none") == 0)
        return {true, "none"};
    if (!configured.empty())
        return Spawn(configured, target) ? OpenOutcome{true, configured} : TellUser(target, false);
    if (HasDesktop() && OnPath("xdg-open") && Spawn("xdg-open", target))
        return {true, "xdg-open"};
    return TellUser(target, true);
}

} // namespace shell
