// Starting a service's process: its account, its command line, its environment.
//
// The daemon runs the ImagePath command line itself: the program is found as
// CreateProcessA finds it (an unquoted path with spaces is never completed by
// guessing where the program ends, and "X.exe" runs the host program "X"
// beside it), the arguments are split by Windows' rules, the process gets a
// session of its own (no terminal's signals reach it), every signal at its
// default, no descriptor but /dev/null on the standard ones, the directory
// C:\WINDOWS\system32, and in its environment the service's name and a
// one-time token with which its dispatcher proves that it is that service.
#pragma once

#include <windows.h>

#include "kernel32/process.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace scm {

// The host user that a service's ObjectName stands for. LocalSystem (or no account) is the
// daemon's own user, the administrator; ".\name" and "name" are the host user of that name.
struct Account {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::string user, home;
};

// Whether the account is LocalSystem: none given, "LocalSystem" or ".\LocalSystem".
bool IsLocalSystem(const std::string& account);

// The user name of a local account ("name", ".\name" or "<this computer>\name"); empty for an
// account of another domain.
std::string LocalUserName(const std::string& account);

// ERROR_SERVICE_LOGON_FAILED when no host user answers to the account, or the daemon may not
// become that user.
DWORD ResolveAccount(const std::string& objectName, Account& account);

struct LaunchedProcess {
    pid_t pid = 0;
    unsigned long long startTime = 0; // tells the process from a later one with the same pid
    std::shared_ptr<k32::ProcessRecord> record;
};

// Starts the service's process; a Win32 error when it cannot be started.
DWORD LaunchServiceProcess(const std::string& serviceName, const std::string& commandLine,
                           const Account& account, const std::string& token,
                           LaunchedProcess& launched);

// The start time of a running process in clock ticks since boot; 0 when there is none.
unsigned long long ProcessStartTime(pid_t pid);

// A fresh random token.
std::string NewToken();

} // namespace scm
