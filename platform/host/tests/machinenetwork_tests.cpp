// The machine's own network: its processes share a 127.0.0.1 that no other machine sees, a
// machine without the setting stays on the host's, and a removed machine leaves nothing behind.
#include "host/machine.h"
#include "host/machinenetwork.h"
#include "host/sockets.h"
#include "testmachine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kOwn[] = "network = own\n";
const unsigned short kDatabasePort = 3306;

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Prefix() {
    return host::PrefixFromEnvironment();
}

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The first line a listener on 127.0.0.1:port of the calling thread's network sends.
std::string GreetingAt(unsigned short port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    std::string text;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// Binds the database port on 127.0.0.1 with the host's own calls (so only the process's own
// network counts), notes "bound", and greets one caller with its machine's prefix.
W32_CHILD_ROLE(HoldDatabasePort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a = Loopback(kDatabasePort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0)
        return 2;
    w32test::WriteHostFile(Prefix() + "/bound", "yes");
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 30000) != 1)
        return 3;
    int caller = accept(fd, nullptr, nullptr);
    std::string greeting = Prefix();
    bool sent =
        write(caller, greeting.data(), greeting.size()) == static_cast<ssize_t>(greeting.size());
    close(caller);
    return sent ? 0 : 4;
}

// Makes a platform socket once the file "go" appears in its prefix: 0 when it got one.
W32_CHILD_ROLE(SocketWhenTold) {
    if (!w32test::WaitUntil([] { return !w32test::ReadHostFile(Prefix() + "/go").empty(); }))
        return 2;
    int fd = host::Socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 ? 0 : 1;
}

// Writes the inode of its network namespace to stdout.
W32_CHILD_ROLE(TellNetwork) {
    std::printf("%llu", host::CurrentNetworkInode());
    return 0;
}

// Drops to nobody as a service's process does, then runs TellNetwork.
W32_CHILD_ROLE(DropAndTellNetwork) {
    if (!w32test::BecomeNobody())
        return 120;
    std::string self = SelfPath(), role = "--w32-role=TellNetwork";
    char* argv[] = {&self[0], &role[0], nullptr};
    execv(self.c_str(), argv);
    return 127;
}

w32test::ProgramRun RunRole(const std::string& role, bool unprivileged = false) {
    return w32test::RunProgram(SelfPath(), {"--w32-role=" + role}, "", unprivileged);
}

unsigned long long InodeFrom(const w32test::ProgramRun& run) {
    return std::strtoull(run.out.c_str(), nullptr, 10);
}

bool Mounted(const std::string& prefix) {
    return w32test::ReadHostFile("/proc/self/mountinfo").find(prefix + "/") != std::string::npos;
}

TEST(MachineNetworkConfig, OwnAndSharedAreTakenAndOtherValuesRefused) {
    struct Case {
        const char* text;
        bool own;
        const char* problem; // empty: none
    } cases[] = {
        {"", false, ""},
        {"network = own\n", true, ""},
        {"NETWORK = Own\n", true, ""},
        {"network = shared\n", false, ""},
        {"network = own\nnetwork = shared\n", false, ""},
        {"network = wifi\n", false,
         "machine.conf line 1: network = wifi is refused: the network must be own or shared; "
         "the machine keeps the host's"},
        {"network = own\nnetwork =\n", true,
         "machine.conf line 2: network =  is refused: the network must be own or shared; "
         "the machine keeps its own"},
    };
    for (const auto& c : cases) {
        host::MachineConfig m;
        std::vector<std::string> problems;
        host::ParseMachineConfig(c.text, m, problems);
        EXPECT_EQ(m.ownNetwork, c.own) << c.text;
        if (*c.problem) {
            ASSERT_EQ(problems.size(), 1u) << c.text;
            EXPECT_EQ(problems[0], c.problem);
        } else {
            EXPECT_TRUE(problems.empty()) << c.text;
        }
    }
}

// The port that each machine's database takes is free on the other's network, and a caller on
// a machine's network reaches that machine's process.
TEST(MachineNetwork, TwoMachinesEachBindTheDatabasePortAtOnce) {
    w32test::TestMachine first(kOwn), second(kOwn);
    w32test::Child holders[] = {
        w32test::StartChildOn(first.Prefix(), "HoldDatabasePort"),
        w32test::StartChildOn(second.Prefix(), "HoldDatabasePort"),
    };
    const w32test::TestMachine* machines[] = {&first, &second};
    for (const auto* machine : machines)
        ASSERT_TRUE(w32test::WaitUntil([&] {
            return !w32test::ReadHostFile(machine->Prefix() + "/bound").empty();
        })) << machine->Prefix();
    for (const auto* machine : machines) {
        host::MachineNetworkScope scope(machine->Prefix());
        ASSERT_TRUE(scope.Inside()) << scope.Failure();
        EXPECT_EQ(GreetingAt(kDatabasePort), machine->Prefix());
    }
    for (auto& holder : holders)
        EXPECT_EQ(holder.Wait(), 0);
    EXPECT_NE(host::MachineNetworkInode(first.Prefix()),
              host::MachineNetworkInode(second.Prefix()));
}

TEST(MachineNetwork, AScopeReturnsTheThreadToTheNetworkItCameFrom) {
    w32test::TestMachine machine(kOwn);
    unsigned long long home = host::CurrentNetworkInode();
    {
        host::MachineNetworkScope scope(machine.Prefix());
        ASSERT_TRUE(scope.Inside()) << scope.Failure();
        EXPECT_EQ(host::CurrentNetworkInode(), host::MachineNetworkInode(machine.Prefix()));
        EXPECT_NE(host::CurrentNetworkInode(), home);
        host::MachineNetworkScope nested(machine.Prefix()); // in it already: stays
        EXPECT_TRUE(nested.Inside());
    }
    EXPECT_EQ(host::CurrentNetworkInode(), home);
}

// Every process of the machine is on its network from its start: one started from outside
// joins it, one that drops its privileges inside stays in it (as does one that the test harness
// drops to nobody), and one of another user that starts outside cannot join and says so.
TEST(MachineNetwork, ProcessesOfTheMachineAreOnItFromTheirStart) {
    w32test::TestMachine machine(kOwn);
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // a machine that every user can use
    const std::string logs = machine.Prefix() + "/logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    w32test::WriteHostFile(machine.Prefix() + "/logs/machine.log", ""); // a log anyone may write
    ASSERT_EQ(chmod(logs.c_str(), 01777) == 0 && chmod((logs + "/machine.log").c_str(), 0666) == 0,
              true);
    const unsigned long long host = host::CurrentNetworkInode();

    w32test::ProgramRun joined = RunRole("TellNetwork");
    const unsigned long long own = host::MachineNetworkInode(machine.Prefix());
    ASSERT_NE(own, 0u) << "the first process made it";
    EXPECT_NE(own, host);
    EXPECT_EQ(InodeFrom(joined), own);
    EXPECT_EQ(joined.err, "");
    for (auto dropped : {RunRole("DropAndTellNetwork"), RunRole("TellNetwork", true)}) {
        EXPECT_EQ(InodeFrom(dropped), own);
        EXPECT_EQ(dropped.err, "");
    }

    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    w32test::ProgramRun outsider = w32test::RunProgram(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
         "--clear-groups", SelfPath(), "--w32-role=TellNetwork"});
    EXPECT_EQ(InodeFrom(outsider), host);
    const std::string said = "network = own: this process runs on the host's network: cannot "
                             "join the network of " +
                             host::MachineNetworkPath(machine.Prefix()) +
                             ": Operation not permitted";
    EXPECT_EQ(outsider.err, "w32: " + said + "\n");
    EXPECT_NE(w32test::ReadHostFile(logs + "/machine.log").find(said), std::string::npos);
}

TEST(MachineNetwork, AMachineWithoutTheSettingStaysOnTheHostsNetwork) {
    const char* configs[] = {"", "network = shared\n", "network = wifi\n"};
    for (const char* config : configs) {
        w32test::TestMachine machine(config);
        w32test::ProgramRun run = RunRole("TellNetwork");
        EXPECT_EQ(InodeFrom(run), host::CurrentNetworkInode()) << config;
        struct stat st;
        EXPECT_NE(stat((machine.Prefix() + "/network").c_str(), &st), 0) << config;
        EXPECT_EQ(host::MachineNetworkInode(machine.Prefix()), 0u) << config;
    }
}

// A process of the machine that lingers past its network's removal, as a service that outlives
// its manager does, stays on the removed network and makes no new one for the machine.
TEST(MachineNetwork, ALingeringProcessMakesNoNewNetworkOnceItIsRemoved) {
    w32test::TestMachine machine(kOwn);
    w32test::Child lingering = w32test::StartChild("SocketWhenTold");
    ASSERT_TRUE(w32test::WaitUntil([&] { return host::MachineNetworkInode(machine.Prefix()); }));
    std::string failure;
    ASSERT_TRUE(host::RemoveMachineNetwork(machine.Prefix(), failure)) << failure;
    w32test::WriteHostFile(machine.Prefix() + "/go", "yes");
    EXPECT_EQ(lingering.Wait(), 0);
    EXPECT_EQ(host::MachineNetworkInode(machine.Prefix()), 0u);
    EXPECT_FALSE(Mounted(machine.Prefix()));
}

// Once the machine is removed, neither its mount nor a process on its network is left.
TEST(MachineNetwork, ARemovedMachineLeavesNoMountAndNoProcessOnItsNetwork) {
    std::string prefix;
    unsigned long long inode = 0;
    {
        w32test::TestMachine machine(kOwn);
        prefix = machine.Prefix();
        EXPECT_EQ(RunRole("TellNetwork").code, 0);
        inode = host::MachineNetworkInode(prefix);
        ASSERT_NE(inode, 0u);
        EXPECT_TRUE(Mounted(prefix));
        EXPECT_TRUE(host::ProcessesOnNetwork(inode).empty()) << "nothing holds it but its mount";
    }
    EXPECT_FALSE(Mounted(prefix));
    EXPECT_TRUE(host::ProcessesOnNetwork(inode).empty());
    struct stat st;
    EXPECT_NE(stat(prefix.c_str(), &st), 0) << "the prefix is removed whole";
    std::string failure;
    EXPECT_TRUE(host::RemoveMachineNetwork(prefix, failure)) << "removing twice is no failure";
}

} // namespace
