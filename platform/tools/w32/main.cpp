// w32: the emulated machine's command-line tool; one command per source file.
//
// The machine is the one named by W32_PREFIX (see host/machine.h), as for every
// program run on it.
#include "commands.h"

#include <cstdio>
#include <strings.h>

namespace {

const w32tool::Command commands[] = {
    {"reg", w32tool::RegCommand, "reads and changes the registry (reg add, query, delete)"},
    {"hive", w32tool::HiveCommand, "checks and repairs the registry's files (hive check, repair)"},
    {"restart", w32tool::RestartCommand,
     "restarts the machine: ends its programs, carries out the moves left for it"},
    {"sc", w32tool::ScCommand, "the services (sc create, config, start, stop, query, qc, delete)"},
    {"machine", w32tool::MachineCommand,
     "the service control manager (machine start, stop, status)"},
    {"net", w32tool::NetCommand, "the machine's local accounts (net user, /add, /delete)"},
    {"network", w32tool::NetworkCommand,
     "the machine's own network, its 127.0.0.1 (network status, exec, remove)"},
};

int Usage() {
    std::fprintf(stderr, "usage: w32 COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const auto& command : commands)
        std::fprintf(stderr, "  %-8s %s\n", command.name, command.summary);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    for (const auto& command : commands) {
        if (strcasecmp(argv[1], command.name) == 0)
            return command.run(w32tool::Arguments(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "ERROR: unknown command \"%s\".\n", argv[1]);
    return Usage();
}
