// The library's entry point and its four exports.
#include "InstallerExports.h"

#include "HostVariables.h"
#include "InstallationSequence.h"
#include "InstallerState.h"
#include "ServiceControl.h"
#include "WizardPages.h"

namespace {

const char noServiceRightsText[] = "You don't have the requred privileges to install services. "
                                   "Please run this installation using an administrator account.";

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        installerState.instance = instance;
    return TRUE;
}

LONG WINAPI AdvancedEntry(FARPROC* hostOperations) {
    installerState.hostOperations = hostOperations;
    return 1;
}

LONG WINAPI OnMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageNumber) {
    return DispatchPageMessage(page, message, wParam, pageNumber);
}

// Tells the editions apart: on the NT family the database and the server are installed as
// services, which needs the administrator's rights; Windows 95/98/Me runs the server as a program.
LONG WINAPI EntryPoint1(HWND window) {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    installerState.ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    // The host expands the reference to the installation folder where it uses the value.
    SetTextVariable("<MySQLServiceExe>", installerState.ntFamily
                                             ? "<InstallDir>\\mysql\\bin\\mysqld-nt.exe"
                                             : "<InstallDir>\\mysql\\bin\\mysqld.exe");
    if (installerState.ntFamily && !CanInstallServices()) {
        MessageBoxA(window, noServiceRightsText, "Severe", MB_ICONERROR);
        return 0;
    }
    return 1;
}

LONG WINAPI EntryPoint12(HWND window) {
    if (installerState.ntFamily)
        RunServiceEditionSetup(window);
    else
        RunStandaloneEditionSetup(window);
    return 1;
}
