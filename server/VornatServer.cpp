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

// Reports the error in a message box and deletes it.
void ShowError(CError* error) {
    char text[1024];
    wsprintfA(text, "Exception: %.900s, errorcode %d\r\n", error->message, error->code);
    MessageBoxA(nullptr, text, "Vornat", MB_ICONERROR);
    delete error;
}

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

// Everything from the log's redirection to the Java server's stop; a failure on the way is
// shown here. A program without a console, as this one is, reaches no Ctrl+C handler with its
// Ctrl+C: the Java server ends with the process.
void RunUntilShutdown(HANDLE shutdownEvent) {
    try {
        logFile = RedirectOutputToLogFile();
        ReadJavaServerSettings();
        ChooseDatabase();
        SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
        StartServers();
        CreateEventA(nullptr, FALSE, FALSE, "VornatRunningEvent");
        WaitForSingleObject(shutdownEvent, INFINITE);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(javaShutdownPause);
        CloseHandle(logFile);
    } catch (CError* error) {
        CloseProgressWindow();
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        ShowError(error);
        if (logFile != INVALID_HANDLE_VALUE)
            CloseHandle(logFile);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (CheckPendingInstallation())
        return 0;
    HANDLE shutdownEvent = CreateEventA(nullptr, FALSE, FALSE, "VornatShutdownEvent");
    // An event that cannot be created at all is held by an instance of another user, whose
    // event refuses us: running on without one would start a second server and stop the
    // other's database at the end.
    if (!shutdownEvent || GetLastError() == ERROR_ALREADY_EXISTS) {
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
    RunUntilShutdown(shutdownEvent);
    StopDatabase();
    return 0;
}
