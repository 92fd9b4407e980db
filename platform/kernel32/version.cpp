// GetVersionExA, the machine's clock (GetTickCount, Sleep, the performance counter) and its system
// directories.
#include <windows.h>

#include "../host/clock.h"
#include "../host/machine.h"
#include "../host/paths.h"

#include <cstring>

extern "C" BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    // The product fills in the 32-bit Windows size (148); this host's own sizeof is accepted too.
    if (!info ||
        (info->dwOSVersionInfoSize != 148 && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const host::MachineConfig& m = host::Machine();
    info->dwMajorVersion = m.majorVersion;
    info->dwMinorVersion = m.minorVersion;
    info->dwPlatformId = m.platformId;
    // The 95 family keeps the version in the high word of the build number.
    info->dwBuildNumber = m.platformId == VER_PLATFORM_WIN32_NT
                              ? m.buildNumber
                              : ((m.majorVersion << 24) | (m.minorVersion << 16) | m.buildNumber);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    std::strncpy(info->szCSDVersion, m.csdVersion.c_str(), sizeof info->szCSDVersion - 1);
    return TRUE;
}

extern "C" DWORD WINAPI GetTickCount(void) {
    return static_cast<DWORD>(host::MachineMilliseconds());
}

namespace {
// Microseconds: a frequency of the kind Windows reports on many machines, which keeps the
// counter in range for months on the fastest machine clock.
const LONGLONG performanceFrequency = 1000000;
} // namespace

extern "C" BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = performanceFrequency;
    return TRUE;
}

extern "C" BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<LONGLONG>(host::MachineMicroseconds());
    return TRUE;
}

extern "C" void WINAPI Sleep(DWORD ms) {
    host::SleepMachine(ms);
}

namespace {
// Copies a path into a caller's buffer as the directory functions do: the length
// without the NUL on success, the size needed (with the NUL) when it does not fit.
UINT CopyDirectory(const std::string& path, LPSTR buffer, UINT size) {
    if (path.size() + 1 > size)
        return static_cast<UINT>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<UINT>(path.size());
}

std::string WindowsDirectory() {
    // The machine's Windows directory is C:\WINDOWS whatever the case on disk.
    host::MakeDirectories(host::DriveDirectory('c') + "/windows/system32");
    return "C:\\WINDOWS";
}
} // namespace

extern "C" UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    return CopyDirectory(WindowsDirectory(), buffer, size);
}

extern "C" UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    const bool nt = host::Machine().platformId == VER_PLATFORM_WIN32_NT;
    return CopyDirectory(WindowsDirectory() + (nt ? "\\system32" : "\\SYSTEM"), buffer, size);
}
