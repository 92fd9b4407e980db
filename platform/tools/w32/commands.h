// The commands of the w32 tool: each takes the words after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace w32tool {

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    int (*run)(const Arguments& args);
    const char* summary;
};

// reg: the registry, with the syntax of Windows' reg command (reg_command.cpp).
int RegCommand(const Arguments& args);
int RestartCommand(const Arguments& args);
// hive: checks and repairs the registry's hive files (hive_command.cpp).
int HiveCommand(const Arguments& args);
// sc: the services, with the syntax of Windows' sc command (sc_command.cpp).
int ScCommand(const Arguments& args);
// machine: the machine's service control manager daemon (machine_command.cpp).
int MachineCommand(const Arguments& args);
// net: the machine's local accounts, with the syntax of Windows' net user (net_command.cpp).
int NetCommand(const Arguments& args);
// network: the machine's own network, its 127.0.0.1 (network_command.cpp).
int NetworkCommand(const Arguments& args);

} // namespace w32tool
