// Watches the log for the start banner, reading only what was appended since the last look.
#include "ServiceMain.h"

#include "ServerSettings.h"

#include <cstdlib>
#include <cstring>

namespace {

const DWORD quietLimit = 5000;
const DWORD pollInterval = 100;

bool AnnouncesStart(const char* text) {
    const char* banner = std::strstr(text, "[Server] JBoss (MX MicroKernel)");
    return banner && std::strstr(banner, "Started in");
}

} // namespace

void WatchServerStart() {
    HANDLE log = CreateFileA(settings.LogFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD lastChange = GetTickCount();
    DWORD lastSize = GetFileSize(log, nullptr);
    while (GetTickCount() - lastChange < quietLimit) {
        Sleep(pollInterval);
        DWORD size = GetFileSize(log, nullptr);
        if (size == lastSize)
            continue;
        lastSize = size;
        lastChange = GetTickCount();
        if (size == INVALID_FILE_SIZE)
            continue;
        char* text = static_cast<char*>(std::malloc(size + 1));
        if (!text)
            continue;
        DWORD read = 0;
        ReadFile(log, text, size, &read, nullptr);
        text[read] = 0;
        bool started = AnnouncesStart(text);
        std::free(text);
        if (started)
            break;
    }
    CloseHandle(log);
}
