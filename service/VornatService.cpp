// VornatService: reads the settings and hands the main thread to the service control dispatcher.
#include <windows.h>

#include "Database.h"
#include "ServerSettings.h"
#include "ServiceErrors.h"
#include "ServiceMain.h"

const char* const socketLibraryName = "WS2_32.DLL";

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;

void ReadServiceSettings() {
    logFile = RedirectOutputToLogFile();
    ReadServerSetting("ErrorFile", settings.ErrorFile, sizeof settings.ErrorFile);
    ReadServerSetting("ServiceName", settings.ServiceName, sizeof settings.ServiceName);
    ReadJavaServerSettings();
    static const char* const optionNames[5] = {"Option1", "Option2", "Option3", "Option4",
                                               "Option5"};
    try {
        for (int i = 0; i < 5; ++i)
            ReadServerSetting(optionNames[i], settings.Option[i], sizeof settings.Option[i]);
    } catch (CError* optionMissing) {
        delete optionMissing; // that option and the later ones stay empty
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        ReadServiceSettings();
        SERVICE_TABLE_ENTRYA table[2] = {{settings.ServiceName, ServiceMain}, {nullptr, nullptr}};
        if (StartServiceCtrlDispatcherA(table))
            return 0;
        throw new CError("StartServiceCtrlDispatcher");
    } catch (CError* error) {
        DumpError(error);
        CloseHandle(logFile);
        return -1;
    }
}
