// VornatServer: starts the database and the Java server in this process, then waits for shutdown.
#include <windows.h>

#include "CError.h"
#include "CText.h"
#include "ConsoleHandler.h"
#include "Database.h"
#include "JavaRunner.h"
#include "PendingInstallation.h"
#include "ProgressWindow.h"
#include "ServerSettings.h"
#include "StopSequence.h"

const char* const socketLibraryName = "WSOCK32.DLL";

bool CheckPendingInstallation() {
    return RunPendingInstallationCheck(serverPendingCheck);
}

namespace {

const DWORD javaShutdownPause = 2000;
const DWORD databaseSettlePause = 2000;
const DWORD windowClosePause = 250;

bool silentMode = false;
HANDLE logFile = INVALID_HANDLE_VALUE;
HMODULE jvmLibrary = nullptr;

void CloseProgressWindow() {
    if (!silentMode && progressEvent) {
        SetEvent(progressEvent);
        Sleep(windowClosePause);
    }
}

void StartServers() {
    StartDatabase();
    jvmLibrary = LoadJvmLibrary();
    WaitForDatabase();
    Sleep(databaseSettlePause);
    const char* extraOptions[maximumExtraOptions];
    RunJavaServer(LauncherRunOptions(jvmLibrary, extraOptions));
    CloseProgressWindow();
}

void RunUntilShutdown(HANDLE shutdownEvent) {
    try {
        logFile = RedirectOutputToLogFile();
        ReadJavaServerSettings();
        ChooseDatabase();
        SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
        StartServers();
        CreateEventA(nullptr, FALSE, FALSE, "VornatRunningEvent");
        WaitForSingleObject(shutdownEvent, INFINITE);
        BeginStop(nullptr);
        Sleep(javaShutdownPause);
        CloseHandle(logFile);
    } catch (CError* error) {
        CloseProgressWindow();
        AwaitStartedDatabase(); // before the Ctrl+C, which may end the process
        BeginStop(error);
        FinishStop(); // shows the error
        if (logFile != INVALID_HANDLE_VALUE)
            CloseHandle(logFile);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (CheckPendingInstallation())
        return 0;
    HANDLE shutdownEvent = CreateEventA(nullptr, FALSE, FALSE, "VornatShutdownEvent");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "Vornat is already running or starting up.", "Vornat", MB_OK);
        return 1;
    }
    if (commandLine && lstrlenA(commandLine) > 0 && CText(commandLine).Find("/silent") != -1)
        silentMode = true;
    if (!silentMode) {
        progressEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        DWORD threadId;
        CreateThread(nullptr, 0, ProgressThread, nullptr, 0, &threadId);
    }
    GuardStopAtExit();
    RunUntilShutdown(shutdownEvent);
    FinishStop();
    return 0;
}
