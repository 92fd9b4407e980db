// postmaster stand-in: Debian's PostgreSQL server on the data folder it is given, which it
// creates with initdb on the first start (see PostmasterCommand.h for its options).
//
// The server runs as this program's child, under this program's user: PostgreSQL refuses to
// run as root. The signals that stop a postmaster reach this program as console events; each is
// passed on to the server (or to a running initdb) as the signal it came as, so SIGINT is a
// fast shutdown and SIGTERM a smart one. The program ends with the server's exit code.
#include "ChildPrograms.h"
#include "CygwinPaths.h"
#include "Files.h"
#include "PostmasterCommand.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace dbservice;

// Debian keeps each major version of the server in a folder of its own.
const char* const serverVersions = "/usr/lib/postgresql/";

std::atomic<DWORD> runningChild{0};
std::atomic<DWORD> endSignal{0}; // the signal that asked this program to end, 0 before one did

DWORD SignalOfEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return 2; // SIGINT
    case CTRL_BREAK_EVENT:
        return 3; // SIGQUIT
    case CTRL_LOGOFF_EVENT:
        return 1; // SIGHUP: the server reads its settings again and runs on
    default:
        return 15; // SIGTERM
    }
}

BOOL WINAPI ForwardToServer(DWORD event) {
    DWORD signal = SignalOfEvent(event);
    if (signal != 1)
        endSignal = signal;
    if (DWORD child = runningChild.load())
        SendHostSignal(child, signal);
    return TRUE;
}

// The bin folder of the newest server version there is, as a host path ending in '/'.
std::string ServerBinFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(serverVersions) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    std::string best;
    unsigned long bestVersion = 0;
    do {
        unsigned long version = std::strtoul(found.cFileName, nullptr, 10);
        std::string bin = std::string(serverVersions) + found.cFileName + "/bin/";
        if (version > bestVersion &&
            GetFileAttributesA((bin + "postgres").c_str()) != INVALID_FILE_ATTRIBUTES) {
            best = bin;
            bestVersion = version;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return best;
}

// Runs initdb or the server in the data folder's parent; its exit code, or 1 when it cannot run.
DWORD RunChild(const std::vector<std::string>& command, const PostmasterOptions& options) {
    StartedProgram child;
    std::string folder = ParentFolder(options.dataFolder);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE), errors = GetStdHandle(STD_ERROR_HANDLE);
    if (DWORD error =
            StartProgram(JoinCommandLine(command), folder.c_str(), output, errors, child)) {
        std::fprintf(stderr, "postmaster: %s cannot be started (error %lu)\n", command[0].c_str(),
                     static_cast<unsigned long>(error));
        return 1;
    }
    runningChild = child.id;
    if (DWORD signal = endSignal.load()) // it may have come before the child could be told
        SendHostSignal(child.id, signal);
    DWORD code = WaitForProgramEnd(child);
    runningChild = 0;
    return code;
}

bool IsInitialised(const PostmasterOptions& options) {
    std::string marker = options.dataFolder + "\\PG_VERSION";
    return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char** argv) {
    char data[MAX_PATH] = {};
    GetEnvironmentVariableA("PGDATA", data, sizeof data);
    PostmasterOptions options =
        ParsePostmasterOptions(std::vector<std::string>(argv + 1, argv + argc), CygwinRoot(), data);
    if (!options.error.empty()) {
        std::fprintf(stderr, "postmaster: %s\n", options.error.c_str());
        return 1;
    }
    std::string bin = ServerBinFolder();
    if (bin.empty()) {
        std::fprintf(stderr, "postmaster: no PostgreSQL server in %s*/bin\n", serverVersions);
        return 1;
    }
    SetConsoleCtrlHandler(ForwardToServer, TRUE);
    if (!IsInitialised(options)) {
        std::printf("postmaster: creating the data folder %s with initdb\n",
                    options.dataFolder.c_str());
        std::fflush(stdout);
        if (DWORD code = RunChild(InitdbCommand(options, bin), options))
            return static_cast<int>(code);
    }
    if (endSignal)
        return 0;
    return static_cast<int>(RunChild(ServerCommand(options, bin), options));
}
