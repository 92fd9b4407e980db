// The waits at Finish for the server's first start: page 12 follows bin\serverlog.txt in its log
// view until the server is ready, then the web console opens; a stalled or endless start ends
// VornatService.exe and tells the user.
#include "ServerStartupWait.h"

#include "CText.h"
#include "Exception.h"
#include "InstallerPaths.h"
#include "InstallerSettings.h"
#include "LibraryRelocation.h"
#include "MessagePump.h"
#include "ProcessTermination.h"
#include "ServiceControl.h"
#include "WebConsole.h"

#include <new>

namespace {

const int finishButton = 1;
const int pageText = 12;
const int openConsoleBox = 55;
const int serverLogView = 57;

const DWORD pollInterval = 250;
// More than this since the log's size last changed, and the start has stalled.
const DWORD stallLimit = 180000;
const DWORD overallLimit = 600000;
// The log view keeps this many of the last lines in sight.
const LONG linesInView = 3;

const char serverServiceName[] = "Vornat Server";
const char startBanner[] = "[INFO,STDOUT] JBoss";

const char waitingForDatabaseText[] = "Waiting for database server to finalize initialization...";
const char waitingForServerText[] =
    "Waiting for Vornat server to start up. This may take several minutes. Please wait...";
const char serviceNotStartingText[] = "The server is not starting up. Try starting the server "
                                      "from Control Panel -> Administrator Tools -> Services";
const char standaloneNotStartingText[] = "The server is not starting up.";
const char stalledText[] =
    "The server failed to start up. Please send a C:\\Vornat\\bin\\serverlog.txt to ";
const char tooLongText[] = "The server failed to start or the startup took more than ten minutes.";

enum class WaitEnd { Ready, Quit, Stalled, TooLong };

void ShowError(HWND page, const char* text, const char* caption) {
    MessageBoxA(page, text, caption, MB_OK | MB_ICONERROR);
}

// Shows the log view and the waiting texts, and locks Finish and the check box for good.
void BeginWait(HWND page, char logPath[MAX_PATH]) {
    HWND view = GetDlgItem(page, serverLogView);
    ShowWindow(view, SW_SHOW);
    SetWindowTextA(view, waitingForDatabaseText);
    EnableWindow(GetDlgItem(page, openConsoleBox), FALSE);
    EnableWindow(GetDlgItem(page, finishButton), FALSE);
    SetDlgItemTextA(page, pageText, waitingForServerText);
    BuildFolderPath(logPath, "<InstallDir>", "bin\\serverlog.txt");
}

// The whole log, read into a new buffer of size + 1 bytes and terminated; null when it cannot
// be allocated. The server may have written on since the size was taken: only what was read
// counts.
char* ReadLogText(HANDLE file, DWORD size) {
    char* text = new (std::nothrow) char[size + 1];
    if (!text)
        return nullptr;
    DWORD read = 0;
    if (!ReadFile(file, text, size, &read, nullptr))
        read = 0;
    text[read] = '\0';
    return text;
}

// The text in the view, scrolled so that its last lines are in sight.
void ShowLogText(HWND page, const char* text) {
    HWND view = GetDlgItem(page, serverLogView);
    SetWindowTextA(view, text);
    const LONG lines = static_cast<LONG>(SendMessageA(view, EM_GETLINECOUNT, 0, 0));
    SendMessageA(view, EM_LINESCROLL, 0, lines >= linesInView ? lines - linesInView : 0);
}

// A line that begins with the banner, in any letter case; lines end at CR LF only.
bool HasStartBanner(const char* text) {
    CText log(text);
    CText line;
    LONG position = 0;
    while (log.IsValidIndex(position)) {
        log.ReadLine(&position, &line);
        if (line.Find(startBanner, 0, false) == 0)
            return true;
    }
    return false;
}

// Shows the log; with searchBanner, true when the banner is in it. A failure to hold or search
// the text only loses this pass.
bool ShowLog(HWND page, HANDLE file, DWORD size, bool searchBanner) {
    char* text = ReadLogText(file, size);
    if (!text)
        return false;
    ShowLogText(page, text);
    bool banner = false;
    if (searchBanner) {
        try {
            banner = HasStartBanner(text);
        } catch (Exception* failure) {
            delete failure;
        } catch (...) {
        }
    }
    delete[] text;
    return banner;
}

// One pass's look at the log: shown again when its size changed since lastSize. True when the
// standalone server's banner is in it.
bool LookAtLog(HWND page, const char* logPath, bool searchBanner, DWORD& lastSize,
               DWORD& lastChange) {
    HANDLE file = CreateFileA(logPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool banner = false;
    const DWORD size = GetFileSize(file, nullptr);
    if (size != INVALID_FILE_SIZE && size != lastSize) {
        lastChange = GetTickCount();
        lastSize = size;
        banner = ShowLog(page, file, size, searchBanner);
    }
    CloseHandle(file);
    return banner;
}

// The loop of both editions: the service edition is ready when the service runs, the
// standalone one when the log shows the banner.
WaitEnd FollowServerLog(HWND page, const char* logPath, bool serviceEdition) {
    const DWORD start = GetTickCount();
    DWORD lastSize = 0;
    DWORD lastChange = start;
    while (GetTickCount() - start < overallLimit) {
        if (!DispatchWaitingMessages())
            return WaitEnd::Quit;
        Sleep(pollInterval);
        if (serviceEdition && QueryServiceState(serverServiceName) == SERVICE_RUNNING)
            return WaitEnd::Ready;
        if (GetTickCount() - lastChange > stallLimit)
            return WaitEnd::Stalled;
        if (LookAtLog(page, logPath, !serviceEdition, lastSize, lastChange))
            return WaitEnd::Ready;
    }
    return WaitEnd::TooLong;
}

// The console, or the failure told after the server's process has been ended.
void FinishWait(HWND page, WaitEnd end) {
    switch (end) {
    case WaitEnd::Ready:
        OpenWebConsole();
        break;
    case WaitEnd::Quit:
        break;
    case WaitEnd::Stalled: {
        TerminateServerServiceProcess();
        CText text(stalledText);
        text.Append(supportEmailAddress);
        ShowError(page, text.CStr(), "Vornat installation");
        break;
    }
    case WaitEnd::TooLong:
        TerminateServerServiceProcess();
        ShowError(page, tooLongText, "Vornat");
        break;
    }
}

} // namespace

void WaitForServerService(HWND window) {
    char logPath[MAX_PATH];
    BeginWait(window, logPath);
    // A missing service is answered as stopped.
    if (QueryServiceState(serverServiceName) == SERVICE_STOPPED) {
        ShowError(window, serviceNotStartingText, "Vornat");
        return;
    }
    FinishWait(window, FollowServerLog(window, logPath, true));
}

void WaitForStandaloneServer(HWND window) {
    char logPath[MAX_PATH];
    BeginWait(window, logPath);
    if (!FileExists(logPath)) {
        ShowError(window, standaloneNotStartingText, "Vornat");
        return;
    }
    FinishWait(window, FollowServerLog(window, logPath, false));
}
