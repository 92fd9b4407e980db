// The sc command's output: failures with the system's text, and the status and config blocks.
#include "sc_output.h"

#include <cstdio>
#include <cstring>

namespace w32tool {
namespace {

const char* StateName(DWORD state) {
    static const char* const names[] = {"STOPPED", "START_PENDING",    "STOP_PENDING",
                                        "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING",
                                        "PAUSED"};
    return state >= 1 && state <= 7 ? names[state - 1] : "UNKNOWN";
}

std::string TypeName(DWORD type) {
    std::string name;
    switch (type & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS)) {
    case SERVICE_WIN32_OWN_PROCESS:
        name = "WIN32_OWN_PROCESS";
        break;
    case SERVICE_WIN32_SHARE_PROCESS:
        name = "WIN32_SHARE_PROCESS";
        break;
    case SERVICE_KERNEL_DRIVER:
        name = "KERNEL_DRIVER";
        break;
    case SERVICE_FILE_SYSTEM_DRIVER:
        name = "FILE_SYSTEM_DRIVER";
        break;
    default:
        name = "UNKNOWN";
    }
    return name + ((type & SERVICE_INTERACTIVE_PROCESS) ? "  (interactive)" : "");
}

const char* StartName(DWORD start) {
    static const char* const names[] = {"BOOT_START", "SYSTEM_START", "AUTO_START", "DEMAND_START",
                                        "DISABLED"};
    return start <= 4 ? names[start] : "UNKNOWN";
}

const char* ErrorControlName(DWORD errorControl) {
    static const char* const names[] = {"IGNORE", "NORMAL", "SEVERE", "CRITICAL"};
    return errorControl <= 3 ? names[errorControl] : "UNKNOWN";
}

// The system's text with Windows' CR LF line ends as this host's.
std::string SystemText(DWORD error) {
    char text[1024] = {};
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                        0, text, sizeof text, nullptr))
        return "";
    std::string result;
    for (const char* p = text; *p; ++p)
        if (*p != '\r')
            result += *p;
    return result;
}

} // namespace

int ScFailed(const char* call, DWORD error) {
    std::printf("[SC] %s FAILED %lu:\n\n%s\n", call, static_cast<unsigned long>(error),
                SystemText(error).c_str());
    return static_cast<int>(error);
}

int ScSucceeded(const char* call) {
    std::printf("[SC] %s SUCCESS\n", call);
    return 0;
}

void PrintStatus(const std::string& name, const SERVICE_STATUS& s) {
    DWORD accepted = s.dwControlsAccepted;
    std::printf("\nSERVICE_NAME: %s\n", name.c_str());
    std::printf("        TYPE               : %lx  %s\n",
                static_cast<unsigned long>(s.dwServiceType), TypeName(s.dwServiceType).c_str());
    std::printf("        STATE              : %lu  %s\n",
                static_cast<unsigned long>(s.dwCurrentState), StateName(s.dwCurrentState));
    std::printf("                                (%s, %s, %s)\n",
                accepted & SERVICE_ACCEPT_STOP ? "STOPPABLE" : "NOT_STOPPABLE",
                accepted & SERVICE_ACCEPT_PAUSE_CONTINUE ? "PAUSABLE" : "NOT_PAUSABLE",
                accepted & SERVICE_ACCEPT_SHUTDOWN ? "ACCEPTS_SHUTDOWN" : "IGNORES_SHUTDOWN");
    std::printf("        WIN32_EXIT_CODE    : %lu  (0x%lx)\n",
                static_cast<unsigned long>(s.dwWin32ExitCode),
                static_cast<unsigned long>(s.dwWin32ExitCode));
    std::printf("        SERVICE_EXIT_CODE  : %lu  (0x%lx)\n",
                static_cast<unsigned long>(s.dwServiceSpecificExitCode),
                static_cast<unsigned long>(s.dwServiceSpecificExitCode));
    std::printf("        CHECKPOINT         : 0x%lx\n", static_cast<unsigned long>(s.dwCheckPoint));
    std::printf("        WAIT_HINT          : 0x%lx\n", static_cast<unsigned long>(s.dwWaitHint));
}

void PrintConfig(const std::string& name, const QUERY_SERVICE_CONFIGA& c) {
    std::printf("\nSERVICE_NAME: %s\n", name.c_str());
    std::printf("        TYPE               : %lx  %s\n",
                static_cast<unsigned long>(c.dwServiceType), TypeName(c.dwServiceType).c_str());
    std::printf("        START_TYPE         : %lu   %s\n",
                static_cast<unsigned long>(c.dwStartType), StartName(c.dwStartType));
    std::printf("        ERROR_CONTROL      : %lu   %s\n",
                static_cast<unsigned long>(c.dwErrorControl), ErrorControlName(c.dwErrorControl));
    std::printf("        BINARY_PATH_NAME   : %s\n", c.lpBinaryPathName);
    std::printf("        LOAD_ORDER_GROUP   : %s\n", c.lpLoadOrderGroup);
    std::printf("        TAG                : %lu\n", static_cast<unsigned long>(c.dwTagId));
    std::printf("        DISPLAY_NAME       : %s\n", c.lpDisplayName);
    const char* dependency = c.lpDependencies;
    std::printf("        DEPENDENCIES       : %s\n", dependency);
    if (*dependency) {
        for (dependency += std::strlen(dependency) + 1; *dependency;
             dependency += std::strlen(dependency) + 1)
            std::printf("                           : %s\n", dependency);
    }
    std::printf("        SERVICE_START_NAME : %s\n", c.lpServiceStartName);
}

} // namespace w32tool
