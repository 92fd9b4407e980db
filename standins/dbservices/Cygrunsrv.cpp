// cygrunsrv.exe stand-in: the Cygwin service wrapper, which runs one program as a service.
//
// The program and its settings come from the service's Parameters key: "AppPath" (required)
// and "AppArgs", which are passed as they are; "StdOut" and "StdErr", the files its output is
// appended to (default /var/log/<service>.log); "TermSig", the signal that stops it (default
// 15); "Shutdown", nonzero to stop it at the system's shutdown too. Paths are Cygwin paths,
// below the layer's root, the folder above the wrapper's own. The wrapper's own messages go to
// the program's error file, or to the default one when the key names no program.
#include "CygwinPaths.h"
#include "Files.h"
#include "ServiceParameters.h"
#include "ServiceStatus.h"
#include "Supervision.h"

#include <cctype>
#include <cstdio>

namespace {

using namespace dbservice;

const DWORD defaultTermSig = 15;

struct WrappedProgram {
    std::string path, arguments, output, errors;
    DWORD termSig = defaultTermSig;
    bool stopAtShutdown = false;
};

DWORD termSig = defaultTermSig;

void SendTermSig(DWORD processId) {
    SendHostSignal(processId, termSig);
}

bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// False when the key or its AppPath is missing.
bool ReadWrappedProgram(const std::string& service, const std::string& root,
                        WrappedProgram& program) {
    ServiceParameters parameters(service);
    std::string appPath;
    if (!parameters.Text("AppPath", appPath) || appPath.empty())
        return false;
    std::string defaultLog = "/var/log/" + service + ".log";
    program.path = CygwinToWindowsPath(appPath, root);
    program.arguments = parameters.TextOr("AppArgs", "");
    program.output = CygwinToWindowsPath(parameters.TextOr("StdOut", defaultLog), root);
    program.errors = CygwinToWindowsPath(parameters.TextOr("StdErr", defaultLog), root);
    program.termSig = parameters.NumberOr("TermSig", defaultTermSig);
    program.stopAtShutdown = parameters.NumberOr("Shutdown", 0) != 0;
    return true;
}

// The program's output files stay open in it; ours are closed once it runs.
DWORD StartWrapped(const WrappedProgram& program, const std::string& root,
                   StartedProgram& started) {
    HANDLE output = OpenLogFile(program.output);
    HANDLE errors = SamePath(program.output, program.errors) ? output : OpenLogFile(program.errors);
    std::string command = QuoteArgument(program.path);
    if (!program.arguments.empty())
        command += " " + program.arguments;
    DWORD error = StartProgram(command, root.c_str(), output, errors, started);
    if (error)
        WriteLogLine(errors, "cygrunsrv: " + program.path + " cannot be started (error " +
                                 std::to_string(error) + ")");
    if (errors != output && errors != INVALID_HANDLE_VALUE)
        CloseHandle(errors);
    if (output != INVALID_HANDLE_VALUE)
        CloseHandle(output);
    return error;
}

void WINAPI CygrunsrvMain(DWORD argumentCount, LPSTR* arguments) {
    std::string service = argumentCount > 0 ? arguments[0] : "cygrunsrv";
    if (!BeginService(service.c_str(), SupervisorControl))
        return;
    std::string root = CygwinRoot();
    WrappedProgram program;
    if (!ReadWrappedProgram(service, root, program)) {
        AppendLogLine(CygwinToWindowsPath("/var/log/" + service + ".log", root),
                      "cygrunsrv: the service \"" + service + "\" has no AppPath parameter");
        ReportStopped(ERROR_INVALID_PARAMETER);
        return;
    }
    termSig = program.termSig;
    SuperviseWith(SendTermSig, program.stopAtShutdown);
    StartedProgram started;
    if (DWORD error = StartWrapped(program, root, started)) {
        ReportStopped(error);
        return;
    }
    RunUntilProgramEnds(started);
}

} // namespace

int main() {
    if (RunServiceDispatcher(CygrunsrvMain))
        return 0;
    std::fprintf(stderr, "cygrunsrv: runs only as a service (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}
