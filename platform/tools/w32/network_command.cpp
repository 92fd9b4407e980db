// w32 network: the machine's own network (host/machinenetwork.h).
//
//   w32 network status                     tells whether the machine has a network of its own
//   w32 network exec [--] PROGRAM [ARGS]   runs a host program on the machine's network
//   w32 network remove                     removes the machine's own network (its mount)
//
// A machine has its own network when its machine.conf says network = own; the tool, a program
// of the machine, is on it already when it runs. exec runs the program in place of the tool, so
// that a script or a browser reaches the machine's 127.0.0.1; nsenter --net=<the path status
// shows> does the same. After remove, processes still on the network keep it until they end,
// and the next program of the machine that starts makes a new one.
#include "commands.h"

#include "../../host/machine.h"
#include "../../host/machinenetwork.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace w32tool {
namespace {

int Status() {
    const host::MachineConfig& m = host::Machine();
    if (!m.ownNetwork) {
        std::printf("The machine shares the host's network.\n");
        return 0;
    }
    unsigned long long inode = host::MachineNetworkInode(m.prefix);
    if (inode == 0) {
        std::printf("The machine's own network has not been made.\n");
        return 1;
    }
    int others = 0;
    for (int pid : host::ProcessesOnNetwork(inode))
        others += pid != getpid();
    std::printf("The machine has its own network: %s (%d other process%s on it).\n",
                host::MachineNetworkPath(m.prefix).c_str(), others, others == 1 ? "" : "es");
    return 0;
}

int Exec(Arguments args) {
    if (!args.empty() && args[0] == "--")
        args.erase(args.begin());
    if (args.empty())
        return -1;
    const host::MachineConfig& m = host::Machine();
    std::string failure;
    if (m.ownNetwork && !host::EnterMachineNetwork(m.prefix, failure)) {
        std::fprintf(stderr, "ERROR: %s\n", failure.c_str());
        return 1;
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "ERROR: cannot run %s: %s\n", argv[0], std::strerror(errno));
    return 127;
}

int Remove() {
    std::string failure;
    if (!host::RemoveMachineNetwork(host::Machine().prefix, failure)) {
        std::fprintf(stderr, "ERROR: %s\n", failure.c_str());
        return 1;
    }
    std::printf("The machine has no network of its own now.\n");
    return 0;
}

} // namespace

int NetworkCommand(const Arguments& args) {
    const std::string operation = args.empty() ? "" : args[0];
    int code = -1;
    if (args.size() == 1 && strcasecmp(operation.c_str(), "status") == 0)
        code = Status();
    else if (args.size() == 1 && strcasecmp(operation.c_str(), "remove") == 0)
        code = Remove();
    else if (strcasecmp(operation.c_str(), "exec") == 0)
        code = Exec(Arguments(args.begin() + 1, args.end()));
    if (code < 0) {
        std::fprintf(stderr,
                     "usage: w32 network status | exec [--] PROGRAM [ARGUMENTS] | remove\n");
        return 1;
    }
    return code;
}

} // namespace w32tool
