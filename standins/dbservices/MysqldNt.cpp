// mysqld-nt.exe stand-in: the MySQL server as a service, Debian's MariaDB run through the
// installation's mysqld wrapper, reported running once its port answers.
//
// It lies in <InstallDir>mysql\bin beside mysqld.exe and mysqladmin.exe, and reads the port
// from ..\my.ini, which the server reads too. A stop runs "mysqladmin shutdown", MariaDB's clean
// shutdown, and the service stops once the server has ended. Its own lines and anything the
// wrapper says go to ..\mysqld-nt.log; MariaDB keeps its own error log.
#include "ChildPrograms.h"
#include "Files.h"
#include "PortProbe.h"
#include "ServiceStatus.h"
#include "Supervision.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace dbservice;

const DWORD defaultPort = 3306;
const DWORD portPollInterval = 100;
// The first start creates the data folder, which takes some seconds.
const DWORD startWaitHint = 30000;
const DWORD checkPointInterval = 1000;
const DWORD sigterm = 15;

std::string MySqlFolder() {
    return ParentFolder(ProgramFolder());
}

std::string LogPath() {
    return MySqlFolder() + "mysqld-nt.log";
}

DWORD ServerPort() {
    char text[32] = {};
    std::string settings = MySqlFolder() + "my.ini";
    GetPrivateProfileStringA("mysqld", "port", "", text, sizeof text, settings.c_str());
    DWORD port = static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    return port ? port : defaultPort;
}

// A server that mysqladmin cannot reach still shuts down cleanly on SIGTERM.
void ShutDownServer(DWORD processId) {
    HANDLE log = OpenLogFile(LogPath());
    std::string command = JoinCommandLine({MySqlFolder() + "bin\\mysqladmin.exe", "shutdown"});
    DWORD code = 1;
    if (!RunProgram(command, nullptr, log, code) || code != 0) {
        WriteLogLine(log, "mysqld-nt: mysqladmin shutdown failed (" + std::to_string(code) +
                              "), sending SIGTERM");
        SendHostSignal(processId, sigterm);
    }
    CloseHandle(log);
}

// False when the server ended before its port answered. The check point advances once a
// second, not at every look at the port.
bool WaitUntilServing(const StartedProgram& server, DWORD port) {
    DWORD lastReport = GetTickCount();
    while (!LocalPortAnswers(port)) {
        if (WaitForSingleObject(server.process, portPollInterval) == WAIT_OBJECT_0)
            return false;
        if (GetTickCount() - lastReport >= checkPointInterval) {
            ReportState(SERVICE_START_PENDING, 0, startWaitHint);
            lastReport = GetTickCount();
        }
    }
    return true;
}

void WINAPI MySqlServiceMain(DWORD argumentCount, LPSTR* arguments) {
    const char* name = argumentCount > 0 ? arguments[0] : "MySQL Server";
    if (!BeginService(name, SupervisorControl))
        return;
    SuperviseWith(ShutDownServer, true);
    DWORD port = ServerPort();
    HANDLE log = OpenLogFile(LogPath());
    WriteLogLine(log, "mysqld-nt: starting MariaDB for port " + std::to_string(port));
    StartedProgram server;
    std::string bin = MySqlFolder() + "bin";
    DWORD error =
        StartProgram(JoinCommandLine({bin + "\\mysqld.exe"}), bin.c_str(), log, log, server);
    if (error)
        WriteLogLine(log, "mysqld-nt: mysqld.exe cannot be started (error " +
                              std::to_string(error) + ")");
    CloseHandle(log); // the server holds its own copy
    if (error) {
        ReportStopped(error);
        return;
    }
    if (!WaitUntilServing(server, port)) {
        ReportProgramEnded(WaitForProgramEnd(server));
        return;
    }
    RunUntilProgramEnds(server);
}

} // namespace

int main() {
    if (RunServiceDispatcher(MySqlServiceMain))
        return 0;
    std::fprintf(stderr, "mysqld-nt: runs only as a service (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}
