// The daemon's log file: one line per event, appended.
#include "log.h"

#include "host/machine.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace scm {
namespace {

std::mutex logLock;
FILE* logFile = nullptr;

} // namespace

void OpenLog() {
    std::lock_guard<std::mutex> guard(logLock);
    if (!logFile)
        logFile = std::fopen(host::MachinePath("scm/daemon.log").c_str(), "ae");
}

void Log(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock);
    if (!logFile)
        return;
    time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(logFile, "%s ", stamp);
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

} // namespace scm
