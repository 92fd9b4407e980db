// Test helpers: child processes started with CreateProcessA that re-run this test binary in a role.
#pragma once

#include <windows.h>

#include "testmachine.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace proctest {

// Every wait on a child is bounded, so that a failing test never hangs.
constexpr DWORD kPatienceMs = 20000;

inline std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// While it lives, children inherit the role to run (the test main reads W32_TEST_ROLE).
class RoleForChildren {
  public:
    explicit RoleForChildren(const std::string& role) { setenv("W32_TEST_ROLE", role.c_str(), 1); }
    ~RoleForChildren() { unsetenv("W32_TEST_ROLE"); }
};

struct Options {
    BOOL inherit = FALSE;
    DWORD flags = 0;
    const char* environment = nullptr;
    const char* directory = nullptr;
    STARTUPINFOA* startup = nullptr;
};

// Starts this binary in a role; the command line is the quoted binary path and `arguments`.
inline bool StartRole(const std::string& role, const std::string& arguments,
                      PROCESS_INFORMATION& pi, const Options& o = Options()) {
    RoleForChildren guard(role);
    STARTUPINFOA plain{};
    plain.cb = sizeof plain;
    std::string line = "\"" + SelfPath() + "\"" + (arguments.empty() ? "" : " " + arguments);
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, o.inherit, o.flags,
                          const_cast<char*>(o.environment), o.directory,
                          o.startup ? o.startup : &plain, &pi) != FALSE;
}

// Waits for the end (bounded) and gives the exit code; closes both handles.
inline DWORD ExitCodeAtEnd(PROCESS_INFORMATION& pi) {
    DWORD code = 0xDEADu;
    if (WaitForSingleObject(pi.hProcess, kPatienceMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 0xDEAD);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// In a child: waits until a file exists (bounded); false when it never came.
inline bool AwaitFile(const std::string& path) {
    return w32test::WaitUntil([&] { return access(path.c_str(), F_OK) == 0; },
                              static_cast<int>(kPatienceMs));
}

// In a child: stays for a while (a signal handler may cut a single sleep short).
inline void StayFor(int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace proctest
