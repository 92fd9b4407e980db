// The emulated machine: its prefix directory and its settings.
//
// Every piece of machine-wide state (drives, registry hives, named objects,
// the service database, logs) lives below one directory, the prefix, named by
// the environment variable W32_PREFIX (default: $HOME/.w32machine). The
// prefix's machine.conf holds the settings a test or a user gives the machine:
//
//   version = xp | 2000 | nt4 | me | 98 | 95      (default xp: NT family 5.1)
//   clock   = 100                                 (clock speed factor, 0.01 to 1000000, default 1)
//   missing = SHELL32.DLL                          (a system DLL the machine lacks)
//   missing = SHELL32.DLL!ShellExecuteA            (one export the machine lacks)
//   network = own | shared                         (own: a 127.0.0.1 of its own, see
//                                                   machinenetwork.h; default shared)
//
// Lines starting with '#' are comments; a key may repeat where that makes sense.
//
// A value of these keys that cannot be taken is refused: the setting stays as it was, and the
// refusal is written to the standard error of the process that read the file and as a line of
// the machine's log, <prefix>/logs/machine.log (which stops growing at 1 MB). Other keys
// belong to other readers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

// The clock speeds a machine may have. Machine time is the host's monotonic clock times the
// speed, in 64-bit nanoseconds: at 1000 that lasts 213 days of host uptime, at a million five
// hours. Zero, negative or not-a-number speeds would stop or reverse the clock, and far below
// 0.01 the product's fixed waits would last for days.
constexpr double kSlowestClock = 0.01;
constexpr double kFastestClock = 1000000;

struct MachineConfig {
    std::string prefix;           // absolute host path, no trailing slash
    unsigned long platformId = 2; // VER_PLATFORM_WIN32_NT
    unsigned long majorVersion = 5;
    unsigned long minorVersion = 1;
    unsigned long buildNumber = 2600;
    std::string csdVersion = "Service Pack 2";
    double clockSpeed = 1.0;
    std::vector<std::string> missing; // "DLL" or "DLL!Export", upper-cased
    bool ownNetwork = false;          // network = own
};

// The text of the machine.conf of the machine at prefix, read past the fault table as the
// settings are, and without the C++ streams, whose first use would cost every process the making
// of the C++ locale. False when the file cannot be read (the text is then what was read).
bool ReadMachineConfigText(const std::string& prefix, std::string& text);

// Calls take(line number, key, value) for each "key = value" line of a machine.conf text, in
// order, both trimmed; blank lines, comments and lines without '=' are left out.
void ForEachConfigLine(
    const std::string& text,
    const std::function<void(int, const std::string&, const std::string&)>& take);

// Reads the text of a machine.conf into the settings. Each line refused leaves its setting as
// it was and adds a sentence to problems, such as "machine.conf line 2: clock = 0 is refused:
// the clock speed must be a number from 0.01 to 1000000; the clock keeps speed 1".
void ParseMachineConfig(const std::string& text, MachineConfig& m,
                        std::vector<std::string>& problems);

// Appends a line to the machine's log, its control bytes escaped, with the time and the process;
// the second form to the log of the machine at prefix, without reading the settings.
void WriteMachineLog(const std::string& line);
void WriteMachineLog(const std::string& prefix, const std::string& line);

// The prefix that W32_PREFIX names now (absolute, no trailing slash), without reading it.
std::string PrefixFromEnvironment();

// The settings of the machine named by W32_PREFIX now; re-read when the
// variable changes. The prefix and its drive C: are created on first use. The problems of
// its machine.conf are reported on each reading.
const MachineConfig& Machine();

// Forgets the cached settings, so that the next Machine() reads machine.conf again.
void ReloadMachine();

// Writes machine.conf of a prefix (creating the prefix); used by tests and tools.
bool WriteMachineConfig(const std::string& prefix, const std::string& text);

// A path below the prefix: MachinePath("registry") -> <prefix>/registry.
std::string MachinePath(const std::string& relative);

// Creates a directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& hostPath, unsigned mode = 0755);

// True when the machine lacks the DLL, or the DLL's export when one is given: by machine.conf,
// or because its version never had it (PSAPI and VDMDBG on 95/98/Me, Tool Help on NT 4.0).
bool MachineLacks(const std::string& dll, const std::string& exportName = "");

} // namespace host
