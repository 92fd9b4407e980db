// The journal of ShellExecuteA calls: <prefix>/logs/shell.log.
//
// Every call appends one line of tab-separated fields, each "key=value" with
// the value escaped as journal.h describes:
//
//   verb=open  file=C:\\V\\misc\\reboot.html  parameters=  directory=  show=5
//   target=/home/u/.w32machine/drive_c/V/misc/reboot.html  opener=xdg-open  result=42
//
// "file", "parameters" and "directory" are the arguments as given (a null
// pointer is written as the empty text), "target" is what the opener gets (the
// host path of a file, an address unchanged), "opener" says how it was opened
// (the program run, "none", "message" when printed for the user, empty when the
// call failed before that) and "result" is the value ShellExecuteA returned.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct ShellRecord {
    std::string verb, file, parameters, directory;
    int show = 0;
    std::string target, opener;
    int result = 0;
};

std::string FormatShellRecord(const ShellRecord& record);
bool ParseShellRecord(const std::string& line, ShellRecord* record);

// Every record of the current machine's journal, oldest first.
std::vector<ShellRecord> ReadShellJournal();

} // namespace shell
