// The machine's process list as Windows shows it: ids, program names by family, who may open what.
//
// The list is the host's processes that belong to the machine (host/machineprocesses.h), in the
// order they started. A process's program is named as the machine's programs are on Windows:
// a host program X that stands for "X.exe" (CreateProcessA runs it for that name) is X.exe, and
// so is a host program outside the machine's drives (/usr/bin/java is java.exe, its folder the
// host's). Tool Help reports the file name on the NT family and the full path on 95/98/Me;
// PSAPI, which only the NT family has, the file name.
//
// Identity. The administrator, root, may open any process of the machine; any other user only
// the processes that run as that user, as the default security of a Windows process allows.
// The machine's own processes (the idle process and "System") are not on the list.
#pragma once

#include <windows.h>

#include "../host/machineprocesses.h"

#include <string>
#include <vector>

namespace k32 {

// The machine's processes now; false with the last error set when the host's list cannot be
// read.
bool ListProcesses(std::vector<host::MachineProcess>& processes);

// The process of that id, when it runs on the machine; false with ERROR_INVALID_PARAMETER (as
// Windows answers for an id that names no process) otherwise.
bool FindListedProcess(DWORD id, host::MachineProcess& process);

// The Windows path of the process's program ("C:\Program Files\Tools\probe.exe").
std::string ProgramPath(const host::MachineProcess& process);

// Its file name ("probe.exe").
std::string ProgramFileName(const host::MachineProcess& process);

// The name Tool Help gives: the file name on the NT family, the full path on 95/98/Me.
std::string ToolhelpExeName(const host::MachineProcess& process);

// The base priority of its threads, the Windows priority class's for its host nice value.
LONG PriorityClassBase(int nice);

// Whether the calling process may open it: root may open any process, another user its own.
bool MayOpen(const host::MachineProcess& process);

} // namespace k32
