// Starting the programs of a database stand-in with CreateProcessA, and signalling them.
#include "ChildPrograms.h"

namespace dbservice {
namespace {

// The host's kill program, reached like any other program by its host path.
const char* const hostKillProgram = "/bin/kill";

bool NeedsQuotes(const std::string& argument) {
    return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
}

} // namespace

// Backslashes are literal unless they precede a quote; there they are doubled, as they are
// before the closing quote.
std::string QuoteArgument(const std::string& argument) {
    if (!NeedsQuotes(argument))
        return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += QuoteArgument(argument);
    }
    return line;
}

DWORD StartProgram(const std::string& commandLine, const char* folder, HANDLE output, HANDLE errors,
                   StartedProgram& started) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION info = {};
    std::string line = commandLine; // CreateProcessA may write into its command line
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, folder, &startup,
                        &info))
        return GetLastError();
    CloseHandle(info.hThread);
    started.process = info.hProcess;
    started.id = info.dwProcessId;
    return 0;
}

DWORD WaitForProgramEnd(StartedProgram& program) {
    WaitForSingleObject(program.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(program.process, &code);
    CloseHandle(program.process);
    program.process = nullptr;
    return code;
}

bool RunProgram(const std::string& commandLine, const char* folder, HANDLE output,
                DWORD& exitCode) {
    StartedProgram program;
    DWORD error = StartProgram(commandLine, folder, output, output, program);
    if (error) {
        SetLastError(error);
        return false;
    }
    exitCode = WaitForProgramEnd(program);
    return true;
}

bool SendHostSignal(DWORD processId, DWORD signal) {
    std::string line =
        JoinCommandLine({hostKillProgram, "-" + std::to_string(signal), std::to_string(processId)});
    DWORD code = 1;
    return RunProgram(line, nullptr, nullptr, code) && code == 0;
}

} // namespace dbservice
