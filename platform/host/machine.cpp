// Reads the emulated machine's settings and lays out its prefix.
#include "machine.h"

#include "faults.h"
#include "machineprocesses.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

std::string Upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The machine's log stops growing here, so that a process started again and again with the same
// bad setting cannot fill the disk.
constexpr off_t kMachineLogLimit = 1 << 20;

struct KnownVersion {
    const char* name;
    unsigned long platform, major, minor, build;
    const char* csd;
};
const KnownVersion kVersions[] = {
    {"95", 1, 4, 0, 950, ""},
    {"98", 1, 4, 10, 1998, ""},
    {"ME", 1, 4, 90, 3000, ""},
    {"NT4", 2, 4, 0, 1381, "Service Pack 6"},
    {"2000", 2, 5, 0, 2195, "Service Pack 4"},
    {"XP", 2, 5, 1, 2600, "Service Pack 2"},
};

bool ApplyVersion(MachineConfig& m, const std::string& v) {
    for (const auto& k : kVersions) {
        if (Upper(v) == k.name) {
            m.platformId = k.platform;
            m.majorVersion = k.major;
            m.minorVersion = k.minor;
            m.buildNumber = k.build;
            m.csdVersion = k.csd;
            return true;
        }
    }
    return false;
}

std::string VersionName(const MachineConfig& m) {
    for (const auto& k : kVersions)
        if (m.platformId == k.platform && m.majorVersion == k.major && m.minorVersion == k.minor)
            return Lower(k.name);
    return "?";
}

// A decimal number as C writes one: digits with at most one point, then perhaps an exponent (e
// or E, a sign, digits). Parsed by hand rather than with from_chars, whose floating-point form
// would make every program load the maths library for two rounding-mode calls; the significant
// digits are scaled by one exact power of ten, which rounds once as from_chars does, for all the
// numbers the clock takes.
bool ParseDecimal(const char* p, const char* end, double& value) {
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    uint64_t digits = 0;
    int significant = 0, scale = 0;
    bool any = false, point = false;
    for (; p < end; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        any = true;
        if (digits == 0 && *p == '0') {
            scale -= point ? 1 : 0; // a leading zero
        } else if (significant < 18) {
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            ++significant;
            scale -= point ? 1 : 0;
        } else {
            scale += point ? 0 : 1; // a digit beyond what a double holds
        }
    }
    if (!any)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool below = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        if (p == end || *p < '0' || *p > '9')
            return false;
        int exponent = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 100000);
        scale += below ? -exponent : exponent;
    }
    if (p != end)
        return false;
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = static_cast<double>(digits);
    if (v != 0) {
        for (; scale > 22 && v < 1e300; scale -= 22)
            v *= kPowers[22];
        for (; scale < -22 && v > 1e-300; scale += 22)
            v /= kPowers[22];
        if (scale > 22)
            v = std::numeric_limits<double>::infinity();
        else if (scale < -22)
            v = 0;
        else
            v = scale >= 0 ? v * kPowers[scale] : v / kPowers[-scale];
    }
    value = negative ? -v : v;
    return true;
}

// A plain decimal number in the clock's range ("inf", "nan" and hexadecimal forms are not).
bool ParseClockSpeed(const std::string& value, double& speed) {
    if (value.empty() || value.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return false;
    const char* first = value.c_str() + (value[0] == '+' ? 1 : 0);
    double parsed = 0;
    if (!ParseDecimal(first, value.c_str() + value.size(), parsed))
        return false;
    if (!(parsed >= kSlowestClock && parsed <= kFastestClock))
        return false;
    speed = parsed;
    return true;
}

std::string Number(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(10); // the range's ends in full, never in exponent form
    text << value;
    return text.str();
}

std::string Refusal(int line, const std::string& key, const std::string& value,
                    const std::string& why) {
    return "machine.conf line " + std::to_string(line) + ": " + Lower(key) + " = " + value +
           " is refused: " + why;
}

// What a version's own system has not, whatever machine.conf says: the process-status and VDM
// debugging libraries come with the NT family only, and NT 4.0's KERNEL32 has no Tool Help.
bool VersionLacks(const MachineConfig& m, const std::string& key) {
    static const char* const kNotOnWindows95Family[] = {"PSAPI.DLL", "VDMDBG.DLL"};
    static const char* const kNotOnNt4[] = {"KERNEL32.DLL!CREATETOOLHELP32SNAPSHOT",
                                            "KERNEL32.DLL!PROCESS32FIRST",
                                            "KERNEL32.DLL!PROCESS32NEXT"};
    auto listed = [&key](const auto& names) {
        return std::find(std::begin(names), std::end(names), key) != std::end(names);
    };
    if (m.platformId == 1)
        return listed(kNotOnWindows95Family);
    return m.majorVersion == 4 && listed(kNotOnNt4);
}

// Past the fault table, as the settings are: the log tells what the machine itself did.
void AppendLogLine(const std::string& prefix, const std::string& line) {
    std::string logs = prefix + "/logs";
    ::mkdir(logs.c_str(), 0755);
    int fd =
        ::open((logs + "/machine.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size < kMachineLogLimit) {
        char when[32] = "";
        time_t now = time(nullptr);
        struct tm local;
        if (localtime_r(&now, &local))
            strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        std::string record = std::string(when) + " " + program_invocation_short_name + "[" +
                             std::to_string(getpid()) + "]: " + host::EscapeControls(line) + "\n";
        ssize_t written = ::write(fd, record.data(), record.size());
        (void)written; // a log that cannot be written loses the line; stderr still has it
    }
    ::close(fd);
}

// Read past the fault table: an injected fault is meant for what runs on the machine, and must
// not change the machine itself.
void ReadConfig(MachineConfig& m) {
    std::string text;
    ReadMachineConfigText(m.prefix, text);
    std::vector<std::string> problems;
    ParseMachineConfig(text, m, problems);
    for (const auto& problem : problems) {
        std::fprintf(stderr, "w32: %s\n", host::EscapeControls(problem).c_str());
        AppendLogLine(m.prefix, problem);
    }
}

} // namespace

std::string PrefixFromEnvironment() {
    const char* p = std::getenv("W32_PREFIX");
    std::string prefix;
    if (p && *p) {
        prefix = p;
    } else {
        const char* home = std::getenv("HOME");
        prefix = std::string(home && *home ? home : "/tmp") + "/.w32machine";
    }
    if (prefix[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            prefix = std::string(cwd) + "/" + prefix;
    }
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

bool ReadMachineConfigText(const std::string& prefix, std::string& text) {
    int fd = ::open((prefix + "/machine.conf").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        text.append(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    ::close(fd);
    return n == 0;
}

void ForEachConfigLine(
    const std::string& text,
    const std::function<void(int, const std::string&, const std::string&)>& take) {
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string line = host::TrimSpace(text.substr(start, end - start));
        start = end + 1;
        ++number;
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        take(number, host::TrimSpace(line.substr(0, eq)), host::TrimSpace(line.substr(eq + 1)));
    }
}

void ParseMachineConfig(const std::string& text, MachineConfig& m,
                        std::vector<std::string>& problems) {
    ForEachConfigLine(text, [&](int number, const std::string& name, const std::string& value) {
        std::string key = Upper(name);
        if (key == "VERSION" && !ApplyVersion(m, value)) {
            problems.push_back(Refusal(number, key, value,
                                       "the version must be one of xp, 2000, nt4, me, 98, 95; "
                                       "the machine stays " +
                                           VersionName(m)));
        } else if (key == "CLOCK" && !ParseClockSpeed(value, m.clockSpeed)) {
            problems.push_back(Refusal(number, key, value,
                                       "the clock speed must be a number from " +
                                           Number(kSlowestClock) + " to " + Number(kFastestClock) +
                                           "; the clock keeps speed " + Number(m.clockSpeed)));
        } else if (key == "MISSING") {
            m.missing.push_back(Upper(value));
        } else if (key == "NETWORK" && Lower(value) != "own" && Lower(value) != "shared") {
            problems.push_back(Refusal(number, key, value,
                                       std::string("the network must be own or shared; the "
                                                   "machine keeps ") +
                                           (m.ownNetwork ? "its own" : "the host's")));
        } else if (key == "NETWORK") {
            m.ownNetwork = Lower(value) == "own";
        }
    });
}

void WriteMachineLog(const std::string& line) {
    AppendLogLine(Machine().prefix, line);
}

void WriteMachineLog(const std::string& prefix, const std::string& line) {
    AppendLogLine(prefix, line);
}

bool MakeDirectories(const std::string& hostPath, unsigned mode) {
    if (hostPath.empty())
        return false;
    struct stat st;
    if (Stat(hostPath.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = hostPath.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        MakeDirectories(hostPath.substr(0, slash), mode);
    return Mkdir(hostPath.c_str(), mode) == 0 || errno == EEXIST;
}

static std::mutex machineLock;
static MachineConfig* currentMachine = nullptr;
static bool reloadWanted = false;

const MachineConfig& Machine() {
    std::string prefix = PrefixFromEnvironment();
    std::lock_guard<std::mutex> guard(machineLock);
    MachineConfig*& current = currentMachine;
    if (!current || current->prefix != prefix || reloadWanted) {
        const bool joining = !current || current->prefix != prefix;
        reloadWanted = false;
        auto* m = new MachineConfig;
        m->prefix = prefix;
        ReadConfig(*m);
        MakeDirectories(prefix + "/drive_c/windows/system32", 0755);
        if (joining)
            EnterMachineRoll(prefix, getpid()); // from now on the machine's process list holds us
        // Earlier configurations stay allocated: callers may still hold a reference.
        current = m;
    }
    return *current;
}

void ReloadMachine() {
    std::lock_guard<std::mutex> guard(machineLock);
    reloadWanted = true;
}

bool WriteMachineConfig(const std::string& prefix, const std::string& text) {
    if (!MakeDirectories(prefix))
        return false;
    std::ofstream out(prefix + "/machine.conf", std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string MachinePath(const std::string& relative) {
    return Machine().prefix + "/" + relative;
}

bool MachineLacks(const std::string& dll, const std::string& exportName) {
    std::string key = Upper(dll);
    if (!exportName.empty())
        key += "!" + Upper(exportName);
    const MachineConfig& m = Machine();
    return std::find(m.missing.begin(), m.missing.end(), key) != m.missing.end() ||
           VersionLacks(m, key);
}

} // namespace host
