// What a child learns at its start: its environment, and GetStartupInfoA.
#include "processlaunch.h"

#include "commandline.h"
#include "console.h"

#include "../host/machine.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace k32 {

const char* const kShowWindowVariable = "W32_SHOW_WINDOW";

namespace {

const char* const kPrefixVariable = "W32_PREFIX";

bool IsNamed(const std::string& entry, const char* name) {
    size_t n = std::strlen(name);
    return entry.compare(0, n, name) == 0 && entry.size() > n && entry[n] == '=';
}

} // namespace

std::vector<std::string> ChildEnvironment(const char* block, const std::string& commandLine,
                                          const STARTUPINFOA* startup) {
    std::vector<std::string> given;
    if (block) {
        for (const char* p = block; *p; p += std::strlen(p) + 1)
            if (*p != '=') // Windows' hidden per-drive directories ("=C:=C:\x") mean nothing here
                given.emplace_back(p);
    } else {
        for (char** e = environ; *e; ++e)
            given.emplace_back(*e);
    }
    std::vector<std::string> env;
    bool hasPrefix = false;
    for (auto& entry : given) {
        if (IsNamed(entry, kCommandLineVariable) || IsNamed(entry, kShowWindowVariable) ||
            IsNamed(entry, kConsoleVariable))
            continue; // ours to set, never passed on from a grandparent
        hasPrefix = hasPrefix || IsNamed(entry, kPrefixVariable);
        env.push_back(std::move(entry));
    }
    const char* prefix = std::getenv(kPrefixVariable);
    if (!hasPrefix && prefix)
        env.push_back(std::string(kPrefixVariable) + "=" + prefix);
    env.push_back(std::string(kCommandLineVariable) + "=" + commandLine);
    if (startup && (startup->dwFlags & STARTF_USESHOWWINDOW))
        env.push_back(std::string(kShowWindowVariable) + "=" +
                      std::to_string(startup->wShowWindow));
    return env;
}

bool ChildOnThisMachine(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (!IsNamed(entry, kPrefixVariable))
            continue;
        std::string prefix = entry.substr(std::strlen(kPrefixVariable) + 1);
        while (prefix.size() > 1 && prefix.back() == '/')
            prefix.pop_back();
        return prefix == host::Machine().prefix;
    }
    return true;
}

} // namespace k32

extern "C" void WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo) {
    std::memset(lpStartupInfo, 0, sizeof *lpStartupInfo);
    lpStartupInfo->cb = sizeof *lpStartupInfo;
    // The window state counts only when our parent's CreateProcessA started this very process.
    const char* line = std::getenv(k32::kCommandLineVariable);
    const char* show = std::getenv(k32::kShowWindowVariable);
    if (line && show && std::strcmp(line, GetCommandLineA()) == 0) {
        lpStartupInfo->dwFlags = STARTF_USESHOWWINDOW;
        lpStartupInfo->wShowWindow = static_cast<WORD>(std::atoi(show));
    }
}
