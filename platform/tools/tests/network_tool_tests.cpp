// w32 network: the built tool tells the machine's network, runs programs on it and removes it.
#include "../../host/machinenetwork.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

w32test::ProgramRun Network(const std::vector<std::string>& args) {
    std::vector<std::string> all{"network"};
    all.insert(all.end(), args.begin(), args.end());
    return w32test::RunProgram(W32_TOOL_PATH, all);
}

std::string NamespaceLink(unsigned long long inode) {
    return "net:[" + std::to_string(inode) + "]\n";
}

TEST(NetworkTool, ProgramsRunOnTheMachinesOwnNetworkUntilItIsRemoved) {
    w32test::TestMachine machine("network = own\n");
    w32test::ProgramRun status = Network({"status"});
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_EQ(status.out,
              "The machine has its own network: " + host::MachineNetworkPath(machine.Prefix()) +
                  " (0 other processes on it).\n");
    const unsigned long long own = host::MachineNetworkInode(machine.Prefix());
    ASSERT_NE(own, 0u);
    EXPECT_NE(own, host::CurrentNetworkInode());

    w32test::ProgramRun link = Network({"exec", "--", "readlink", "/proc/self/ns/net"});
    EXPECT_EQ(link.code, 0) << link.err;
    EXPECT_EQ(link.out, NamespaceLink(own));
    // A closed port of an interface that is up refuses; a loopback that is down is unreachable.
    w32test::ProgramRun knock =
        Network({"exec", "bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/9; echo connected"});
    EXPECT_NE(knock.err.find("Connection refused"), std::string::npos) << knock.out << knock.err;
    EXPECT_EQ(Network({"exec", "sh", "-c", "exit 3"}).code, 3);
    w32test::ProgramRun missing = Network({"exec", "/no/such/program"});
    EXPECT_EQ(missing.code, 127);
    EXPECT_EQ(missing.err, "ERROR: cannot run /no/such/program: No such file or directory\n");

    w32test::ProgramRun removed = Network({"remove"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(removed.out, "The machine has no network of its own now.\n");
    EXPECT_EQ(host::MachineNetworkInode(machine.Prefix()), 0u);
    EXPECT_EQ(w32test::ReadHostFile("/proc/self/mountinfo").find(machine.Prefix() + "/"),
              std::string::npos);
    // The next program of the machine makes a new one.
    w32test::ProgramRun again = Network({"exec", "readlink", "/proc/self/ns/net"});
    EXPECT_EQ(again.out, NamespaceLink(host::MachineNetworkInode(machine.Prefix())));
    EXPECT_NE(again.out, NamespaceLink(own));
}

TEST(NetworkTool, AMachineWithoutItsOwnNetworkRunsProgramsOnTheHosts) {
    w32test::TestMachine machine;
    w32test::ProgramRun status = Network({"status"});
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(status.out, "The machine shares the host's network.\n");
    w32test::ProgramRun link = Network({"exec", "readlink", "/proc/self/ns/net"});
    EXPECT_EQ(link.out, NamespaceLink(host::CurrentNetworkInode()));
    EXPECT_EQ(Network({"remove"}).code, 0);
    struct stat st;
    EXPECT_NE(stat((machine.Prefix() + "/network").c_str(), &st), 0) << "nothing was made";
}

TEST(NetworkTool, WrongWordsShowTheUsage) {
    w32test::TestMachine machine;
    const std::vector<std::string> wrong[] = {
        {}, {"start"}, {"exec"}, {"exec", "--"}, {"status", "now"}};
    for (const auto& args : wrong) {
        w32test::ProgramRun run = Network(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "usage: w32 network status | exec [--] PROGRAM [ARGUMENTS] | remove\n");
    }
}

} // namespace
