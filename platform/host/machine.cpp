// Reads the emulated machine's settings and lays out its prefix.
#include "machine.h"

#include "faults.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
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

void ApplyVersion(MachineConfig& m, const std::string& v) {
    struct Known {
        const char* name;
        unsigned long platform, major, minor, build;
        const char* csd;
    };
    static const Known known[] = {
        {"95", 1, 4, 0, 950, ""},
        {"98", 1, 4, 10, 1998, ""},
        {"ME", 1, 4, 90, 3000, ""},
        {"NT4", 2, 4, 0, 1381, "Service Pack 6"},
        {"2000", 2, 5, 0, 2195, "Service Pack 4"},
        {"XP", 2, 5, 1, 2600, "Service Pack 2"},
    };
    for (const auto& k : known) {
        if (Upper(v) == k.name) {
            m.platformId = k.platform;
            m.majorVersion = k.major;
            m.minorVersion = k.minor;
            m.buildNumber = k.build;
            m.csdVersion = k.csd;
        }
    }
}

// Read past the fault table: an injected fault is meant for what runs on the machine, and must
// not change the machine itself.
void ReadConfig(MachineConfig& m) {
    std::ifstream in(m.prefix + "/machine.conf");
    std::string line;
    while (std::getline(in, line)) {
        line = host::TrimSpace(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Upper(host::TrimSpace(line.substr(0, eq)));
        std::string value = host::TrimSpace(line.substr(eq + 1));
        if (key == "VERSION")
            ApplyVersion(m, value);
        else if (key == "CLOCK")
            m.clockSpeed = std::max(0.001, std::atof(value.c_str()));
        else if (key == "MISSING")
            m.missing.push_back(Upper(value));
    }
}

} // namespace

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
        reloadWanted = false;
        auto* m = new MachineConfig;
        m->prefix = prefix;
        ReadConfig(*m);
        MakeDirectories(prefix + "/drive_c/windows/system32", 0755);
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
    const auto& missing = Machine().missing;
    return std::find(missing.begin(), missing.end(), key) != missing.end();
}

} // namespace host
