// The daemon's log file: one clean line per event, appended, refusals rate-limited, size bounded.
#include "log.h"

#include "host/clock.h"
#include "host/machine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace scm {
namespace {

const long kLogLimit = 1 << 20; // bytes, before the log moves aside
const size_t kLineLimit = 4096; // bytes of a line's text; the rest is cut
const size_t kQuotedLimit = 80; // bytes of a caller's text that a line shows
const int kRefusalsPerWindow = 10;
const uint64_t kRefusalWindow = 60000; // machine milliseconds

std::mutex logLock;
FILE* logFile = nullptr;
long logSize = 0;
uint64_t windowStart = 0;
int refusalsInWindow = 0;
unsigned long refusalsLeftOut = 0;

std::string LogPath() {
    return host::MachinePath("scm/daemon.log");
}

void OpenLocked() {
    logFile = std::fopen(LogPath().c_str(), "ae");
    logSize = 0;
    if (logFile && std::fseek(logFile, 0, SEEK_END) == 0)
        logSize = std::ftell(logFile);
}

void MoveAsideLocked() {
    std::fclose(logFile);
    std::rename(LogPath().c_str(), (LogPath() + ".1").c_str());
    OpenLocked();
}

void Escape(std::string& out, unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

// Control characters escaped, so that a line stays one line.
std::string Cleaned(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            Escape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string Formatted(const char* format, va_list args) {
    char text[kLineLimit + 1];
    int n = std::vsnprintf(text, sizeof text, format, args);
    return n < 0 ? std::string() : std::string(text, std::min<size_t>(n, kLineLimit));
}

void WriteLocked(const std::string& text) {
    if (!logFile)
        return;
    time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " " + Cleaned(text) + "\n";
    if (logSize > 0 && logSize + static_cast<long>(line.size()) > kLogLimit)
        MoveAsideLocked();
    if (!logFile)
        return;
    std::fputs(line.c_str(), logFile);
    std::fflush(logFile);
    logSize += static_cast<long>(line.size());
}

// Opens a new window of refusals once the last is over, with the count of those it left out.
void CloseRefusalWindowLocked() {
    uint64_t now = host::MachineMilliseconds();
    if (refusalsInWindow > 0 && now - windowStart < kRefusalWindow)
        return;
    if (refusalsLeftOut > 0)
        WriteLocked(std::to_string(refusalsLeftOut) + " more refusals were not logged");
    windowStart = now;
    refusalsInWindow = 0;
    refusalsLeftOut = 0;
}

} // namespace

void OpenLog() {
    std::lock_guard<std::mutex> guard(logLock);
    if (!logFile)
        OpenLocked();
}

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(logLock);
    CloseRefusalWindowLocked();
    WriteLocked(text);
}

void LogRefusal(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock);
    CloseRefusalWindowLocked();
    if (refusalsInWindow == kRefusalsPerWindow) {
        ++refusalsLeftOut;
        return;
    }
    ++refusalsInWindow;
    va_list args;
    va_start(args, format);
    std::string text = Formatted(format, args);
    va_end(args);
    WriteLocked(text);
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    size_t shown = std::min(text.size(), kQuotedLimit);
    for (size_t i = 0; i < shown; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20 || c >= 0x7f)
            Escape(out, c);
        else
            out += static_cast<char>(c);
    }
    out += '"';
    if (shown < text.size())
        out += "... (" + std::to_string(text.size()) + " bytes in all)";
    return out;
}

} // namespace scm
