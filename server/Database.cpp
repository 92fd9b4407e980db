// The database server: MySQL is started and stopped here, PostgreSQL runs as its own service.
#include "Database.h"

#include "CError.h"
#include "ServerSettings.h"

int activeDatabase = NoDatabase;

namespace {

// A server started but not yet listening ignores mysqladmin, and would be left
// running after VornatServer has ended; the stop waits for it first.
bool databaseStarted = false;
bool databaseAwaited = false;

const DWORD databaseWaitLimit = 30000;
const DWORD databasePollInterval = 1000;
const DWORD defaultDatabasePort = 3306;

void AppendBackslash(char* directory) {
    int n = lstrlenA(directory);
    if (n == 0 || directory[n - 1] != '\\')
        lstrcatA(directory, "\\");
}

// "<dir>program" followed by the argument, in a command-line buffer of MAX_PATH.
bool BuildCommandLine(char* commandLine, const char* program, const char* argument) {
    if (lstrlenA(settings.DatabaseDirectory) + lstrlenA(program) + lstrlenA(argument) + 3 >=
        MAX_PATH)
        return false;
    wsprintfA(commandLine, "\"%s%s\" %s", settings.DatabaseDirectory, program, argument);
    return true;
}

BOOL StartHidden(char* commandLine, const char* currentDirectory) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    return CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr,
                          currentDirectory, &startup, &process);
}

} // namespace

void ChooseDatabase() {
    try {
        ReadServerSetting("MySQLBin", settings.DatabaseDirectory,
                          sizeof settings.DatabaseDirectory);
        activeDatabase = MySQLDatabase;
    } catch (CError* mysqlMissing) {
        delete mysqlMissing;
        try {
            ReadServerSetting("PostgreSQLBin", settings.DatabaseDirectory,
                              sizeof settings.DatabaseDirectory);
            activeDatabase = PostgreSQLDatabase;
        } catch (CError* postgresMissing) {
            delete postgresMissing;
            throw new CError("Couldn't read active database server from registry");
        }
    }
    if (settings.DatabaseDirectory[0] == 0)
        throw new CError("Couldn't read active database server from registry");
    if (lstrlenA(settings.DatabaseDirectory) < MAX_PATH - 1)
        AppendBackslash(settings.DatabaseDirectory);
}

void StartDatabase() {
    if (activeDatabase != MySQLDatabase)
        return;
    char commandLine[MAX_PATH];
    if (!BuildCommandLine(commandLine, "mysqld.exe", "--standalone")) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        throw new CError("Couldn't start database server");
    }
    if (!StartHidden(commandLine, settings.DatabaseDirectory))
        throw new CError("Couldn't start database server");
    databaseStarted = true;
}

void WaitForDatabase() {
    DWORD port = defaultDatabasePort;
    ReadInstallationNumber("SQLServerPort", &port);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < databaseWaitLimit) {
        if (ProbeLocalPort(port))
            break;
        Sleep(databasePollInterval);
    }
    databaseAwaited = true;
}

namespace {
void AwaitStartedDatabase() {
    if (databaseStarted && !databaseAwaited)
        WaitForDatabase();
}
} // namespace

void StopDatabase() {
    if (activeDatabase != MySQLDatabase)
        return;
    AwaitStartedDatabase();
    char commandLine[MAX_PATH];
    if (BuildCommandLine(commandLine, "mysqladmin.exe", "shutdown"))
        StartHidden(commandLine, nullptr);
}
