// Hostile callers: idle connections by the thousand, a flood of forged hellos, a log left to grow.
#include "scm_testing.h"

#include "advapi32/scm_protocol.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const int kIdleConnections = 1500;
const int kForgedHellos = 2000;

size_t EntriesOf(const std::string& directory) {
    size_t count = 0;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            count += e->d_name[0] != '.';
        closedir(d);
    }
    return count;
}

size_t ThreadsOf(int pid) {
    return EntriesOf("/proc/" + std::to_string(pid) + "/task");
}

size_t DescriptorsOf(int pid) {
    return EntriesOf("/proc/" + std::to_string(pid) + "/fd");
}

// What a child writes to the pipe, or "" when nothing comes within the limit.
std::string ReadWithin(int fd, int limitMs) {
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    if (poll(&p, 1, limitMs) <= 0)
        return "";
    ssize_t n = read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

std::string LogOf(const w32test::TestMachine& machine) {
    return w32test::ReadHostFile(machine.Prefix() + "/scm/daemon.log");
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// As the unprivileged user: connects the number of times given, says nothing, and tells the
// pipe once every connection is made. Runs until it is killed.
W32_CHILD_ROLE(IdleHolder) {
    int count = std::atoi(args.at(0).c_str());
    int ready = std::atoi(args.at(1).c_str());
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || !w32test::BecomeNobody())
        return 100;
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
        int fd = advapi::ConnectToManager();
        if (fd < 0)
            return 101;
        held.push_back(fd);
    }
    if (write(ready, "held\n", 5) != 5)
        return 102;
    for (;;)
        pause();
}

W32_CHILD_ROLE(UnprivilegedQuery) {
    if (!w32test::BecomeNobody())
        return 100;
    SERVICE_STATUS status = scmtest::StatusOf(args.at(0));
    return status.dwCurrentState == SERVICE_RUNNING ? 0 : 1;
}

// As the unprivileged user: says hello for a service that it is not, under a name that would
// start a line of its own and then run on for 60 KB. 0 when every hello was refused.
W32_CHILD_ROLE(ForgingService) {
    if (!w32test::BecomeNobody())
        return 100;
    std::string name = args.at(0) + std::string(60000, 'x');
    int refused = 0;
    for (int i = 0; i < kForgedHellos; ++i) {
        int fd = advapi::ConnectToManager();
        if (fd < 0)
            return 101;
        advapi::MessageWriter hello;
        hello.Number(static_cast<uint32_t>(advapi::ScmRequest::Hello)).Text(name).Text("guess");
        hello.Number(0).Number(0).Status(SERVICE_STATUS{});
        advapi::MessageReader answer;
        if (advapi::SendScmMessage(fd, hello) && advapi::ReceiveScmMessage(fd, answer) &&
            answer.Number() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
            ++refused;
        close(fd);
    }
    return refused == kForgedHellos ? 0 : 1;
}

TEST(ScmHostileClients, IdleConnectionsOfAnotherUserTakeNoThreadsAndRootIsStillAnswered) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < kIdleConnections + 100)
        GTEST_SKIP() << "the host allows too few descriptors for the idle connections";
    w32test::TestMachine machine;
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // a machine that every user can use
    scmtest::Daemon daemon;
    ASSERT_TRUE(scmtest::CreateDemandService("Steady", scmtest::RoleCommandLine("EchoService")));
    {
        scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        scmtest::Handle service = OpenServiceA(manager, "Steady", SERVICE_START);
        ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
    }
    ASSERT_TRUE(scmtest::WaitForState("Steady", SERVICE_RUNNING));
    size_t threadsBefore = ThreadsOf(daemon.Pid());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    w32test::Child holder = w32test::StartChild(
        "IdleHolder", {std::to_string(kIdleConnections), std::to_string(ready[1])});
    close(ready[1]);
    std::string told = ReadWithin(ready[0], 60000);
    close(ready[0]);
    ASSERT_EQ(told, "held\n");

    // Root's connection comes after all of them, so its answer shows they were all taken.
    auto begin = steady_clock::now();
    EXPECT_EQ(scmtest::StatusOf("Steady").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_LT(steady_clock::now() - begin, milliseconds(2000));
    EXPECT_LE(ThreadsOf(daemon.Pid()), threadsBefore);
    EXPECT_LT(DescriptorsOf(daemon.Pid()), 400u) << "idle connections are kept";
    // The holder's own user gets through as well.
    EXPECT_EQ(w32test::RunChild("UnprivilegedQuery", {"Steady"}), 0);
    holder.Kill();
    EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    EXPECT_EQ(kill(daemon.Pid(), 0), 0);
    EXPECT_EQ(scmtest::StatusOf("Steady").dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
}

TEST(ScmHostileClients, AClientThatSendsNothingIsDroppedAfterTheLimitOneThatSendsIsAnswered) {
    w32test::TestMachine machine("clock = 20\n"); // 30 s to send a request: 1.5 s here
    scmtest::Daemon daemon;
    int idle = advapi::ConnectToManager();
    int late = advapi::ConnectToManager();
    ASSERT_GE(idle, 0);
    ASSERT_GE(late, 0);
    auto begin = steady_clock::now();

    std::this_thread::sleep_for(milliseconds(500));
    advapi::MessageReader reply;
    ASSERT_TRUE(advapi::SendScmMessage(
        late, advapi::MessageWriter().Number(static_cast<uint32_t>(advapi::ScmRequest::Identify))));
    ASSERT_TRUE(advapi::ReceiveScmMessage(late, reply));
    EXPECT_EQ(reply.Number(), 0u);
    EXPECT_EQ(reply.Number(), static_cast<uint32_t>(daemon.Pid()));
    close(late);

    timeval wait{10, 0};
    setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte;
    EXPECT_EQ(recv(idle, &byte, 1, 0), 0); // the end, with no answer
    auto took = steady_clock::now() - begin;
    EXPECT_GE(took, milliseconds(1400));
    EXPECT_LT(took, milliseconds(8000));
    close(idle);
    EXPECT_NE(LogOf(machine).find("sent no request in time"), std::string::npos);
    EXPECT_TRUE(
        scmtest::CreateDemandService("Afterwards", scmtest::RoleCommandLine("EchoService")));
}

TEST(ScmHostileClients, RefusedHellosCannotForgeALogLineAndAddLittleToTheLog) {
    w32test::TestMachine machine("clock = 100\n"); // a minute of the rate limit: 0.6 s here
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    scmtest::Daemon daemon;
    size_t before = LogOf(machine).size();
    const std::string forged = "Forged\n2030-01-01 00:00:00 Guarded: created by user 0\n";
    auto begin = steady_clock::now();
    EXPECT_EQ(w32test::RunChild("ForgingService", {forged}), 0);
    auto minutes = (steady_clock::now() - begin) / milliseconds(600) + 1; // of machine time
    std::this_thread::sleep_for(milliseconds(700));
    // A line after the last window of refusals closes its count.
    ASSERT_TRUE(scmtest::CreateDemandService("Later", scmtest::RoleCommandLine("EchoService")));

    std::string added = LogOf(machine).substr(before);
    EXPECT_LT(added.size(), 100000u) << "2,000 hellos of 60 KB each";
    size_t shown = 0;
    unsigned long leftOut = 0;
    for (const std::string& line : LinesOf(added)) {
        EXPECT_NE(line.compare(0, 5, "2030-"), 0) << "a forged line: " << line;
        if (line.find("refused a service connection") != std::string::npos) {
            ++shown;
            EXPECT_NE(line.find("\"Forged\\x0a2030-01-01 00:00:00 Guarded"), std::string::npos)
                << line;
            EXPECT_NE(line.find(std::to_string(forged.size() + 60000) + " bytes in all"),
                      std::string::npos)
                << line;
        }
        unsigned long count = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %lu more refusals were not logged", &count) == 1)
            leftOut += count;
    }
    EXPECT_GE(shown, 10u);
    EXPECT_LE(shown, 10u * static_cast<size_t>(minutes + 1));
    EXPECT_EQ(shown + leftOut, static_cast<size_t>(kForgedHellos));
}

TEST(ScmHostileClients, TheLogMovesAsideAtItsBound) {
    w32test::TestMachine machine;
    std::string path = machine.Prefix() + "/scm/daemon.log";
    ASSERT_EQ(mkdir((machine.Prefix() + "/scm").c_str(), 0700), 0);
    std::string full;
    while (full.size() < (1u << 20) - 20)
        full += "2026-01-01 00:00:00 an older line of the log\n";
    w32test::WriteHostFile(path, full);
    scmtest::Daemon daemon; // its first line passes the bound
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
    EXPECT_EQ(w32test::ReadHostFile(path + ".1"), full);
    std::string fresh = w32test::ReadHostFile(path);
    EXPECT_NE(fresh.find("started as process"), std::string::npos);
    EXPECT_LT(fresh.size(), 1000u);
}

} // namespace
