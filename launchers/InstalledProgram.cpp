// The bin folder from the installation key, and the start of one of its programs.
#include "InstalledProgram.h"

bool StartInstalledProgram(const char* program, PROCESS_INFORMATION* process) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        MessageBoxA(nullptr, "Couldn't read settings from registry.", "Vornat", MB_ICONERROR);
        return false;
    }
    char folder[MAX_PATH] = ".";
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key, "Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(folder),
                         &size) == ERROR_SUCCESS)
        folder[size < MAX_PATH ? size : MAX_PATH - 1] = 0;
    else
        lstrcpyA(folder, ".");
    RegCloseKey(key);

    int n = lstrlenA(folder);
    const char* bin = (n > 0 && folder[n - 1] == '\\') ? "bin\\" : "\\bin\\";
    char path[MAX_PATH];
    bool fits = n + lstrlenA(bin) + lstrlenA(program) < MAX_PATH;
    if (fits) {
        lstrcatA(folder, bin);
        lstrcpyA(path, folder);
        lstrcatA(path, program);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!fits || !CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder,
                                 &startup, process)) {
        MessageBoxA(nullptr, "Failed to start the server.", "Vornat", MB_ICONERROR);
        return false;
    }
    return true;
}
