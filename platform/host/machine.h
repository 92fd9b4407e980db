// The emulated machine: its prefix directory and its settings.
//
// Every piece of machine-wide state (drives, registry hives, named objects,
// the service database, logs) lives below one directory, the prefix, named by
// the environment variable W32_PREFIX (default: $HOME/.w32machine). The
// prefix's machine.conf holds the settings a test or a user gives the machine:
//
//   version = xp | 2000 | nt4 | me | 98 | 95      (default xp: NT family 5.1)
//   clock   = 100                                 (clock speed factor, default 1)
//   missing = SHELL32.DLL                          (a system DLL the machine lacks)
//   missing = SHELL32.DLL!ShellExecuteA            (one export the machine lacks)
//
// Lines starting with '#' are comments; a key may repeat where that makes sense.
#pragma once

#include <string>
#include <vector>

namespace host {

struct MachineConfig {
    std::string prefix;           // absolute host path, no trailing slash
    unsigned long platformId = 2; // VER_PLATFORM_WIN32_NT
    unsigned long majorVersion = 5;
    unsigned long minorVersion = 1;
    unsigned long buildNumber = 2600;
    std::string csdVersion = "Service Pack 2";
    double clockSpeed = 1.0;
    std::vector<std::string> missing; // "DLL" or "DLL!Export", upper-cased
};

// The settings of the machine named by W32_PREFIX now; re-read when the
// variable changes. The prefix and its drive C: are created on first use.
const MachineConfig& Machine();

// Forgets the cached settings, so that the next Machine() reads machine.conf again.
void ReloadMachine();

// Writes machine.conf of a prefix (creating the prefix); used by tests and tools.
bool WriteMachineConfig(const std::string& prefix, const std::string& text);

// A path below the prefix: MachinePath("registry") -> <prefix>/registry.
std::string MachinePath(const std::string& relative);

// Creates a directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& hostPath, unsigned mode = 0755);

// True when the machine lacks the DLL, or the DLL's export when one is given.
bool MachineLacks(const std::string& dll, const std::string& exportName = "");

} // namespace host
