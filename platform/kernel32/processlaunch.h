// Finding the program that CreateProcessA runs, and the environment of the child.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace k32 {

// The host file that CreateProcessA runs for a program name, or a Win32 error code.
//
// A name without an extension gets ".exe", except for an application name,
// which Windows takes as it stands. A name with a directory part is a path
// (relative ones from the current directory); a bare command-line name is
// looked for in the directory of this process's program, then in the current
// directory, then in each directory of PATH (separated by ';', and also by ':'
// inside a host directory list such as /usr/bin:/bin). Wherever "X.exe" is
// looked for and is not there, a host program "X" in the same place stands for it.
struct ProgramLookup {
    std::string hostPath;
    DWORD error = ERROR_SUCCESS;
};
ProgramLookup FindProgram(const std::string& name, bool isApplicationName);

// How a child learns its STARTUPINFOA's window state (its value is wShowWindow).
extern const char* const kShowWindowVariable;

// The child's environment: the given ANSI block ("A=1\0B=2\0\0") or ours, with the
// variables through which the child learns its command line and window state, and
// with the machine prefix, so that the child lives on the same emulated machine. The
// caller adds the child's console (ConsoleForChild, console.h).
std::vector<std::string> ChildEnvironment(const char* block, const std::string& commandLine,
                                          const STARTUPINFOA* startup);

// Whether a child with that environment runs on this machine: unless it names another
// prefix, it does.
bool ChildOnThisMachine(const std::vector<std::string>& environment);

} // namespace k32
