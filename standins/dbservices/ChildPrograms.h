// The programs a database stand-in starts: command lines, CreateProcessA with standard handles,
// runs to the end, and the POSIX signals that stop them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dbservice {

// One argument quoted so that the child's argument splitting gives it back unchanged.
std::string QuoteArgument(const std::string& argument);
std::string JoinCommandLine(const std::vector<std::string>& arguments);

struct StartedProgram {
    HANDLE process = nullptr;
    DWORD id = 0;
};

// Starts a program in the folder (nullptr: ours) with its standard output and error on the
// handles (nullptr: none) and no input. 0 or the Win32 error.
DWORD StartProgram(const std::string& commandLine, const char* folder, HANDLE output, HANDLE errors,
                   StartedProgram& started);

// Waits for a started program to end, closes its handle and gives its exit code.
DWORD WaitForProgramEnd(StartedProgram& program);

// Runs a program to its end, its output and errors on one handle; false (with the last error)
// when it could not be started.
bool RunProgram(const std::string& commandLine, const char* folder, HANDLE output, DWORD& exitCode);

// Sends a POSIX signal (by its number) to a process of this host. Cygwin programs stop on
// signals, which Win32 cannot send: the host's kill program does it.
bool SendHostSignal(DWORD processId, DWORD signal);

} // namespace dbservice
