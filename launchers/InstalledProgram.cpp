// The bin folder from the installation key, and the start of one of its programs.
#include "InstalledProgram.h"

#include "InstallationKey.h"

bool StartInstalledProgram(const char* program, PROCESS_INFORMATION* process) {
    char folder[MAX_PATH] = ".\\";
    if (ReadInstallationDirectory(folder) == InstallationDirectory::NoKey) {
        MessageBoxA(nullptr, "Couldn't read settings from registry.", "Vornat", MB_ICONERROR);
        return false;
    }
    char path[MAX_PATH];
    bool fits = AppendToPath(folder, "bin\\");
    if (fits) {
        lstrcpyA(path, folder);
        fits = AppendToPath(path, program);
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
