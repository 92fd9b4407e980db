// Texts beyond Windows' bounds, and requests beyond a message: the calls fail with Windows' codes.
#include "scm_testing.h"

#include "advapi32/service_request.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using scmtest::Handle;

struct ServiceMachine {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
};

struct Texts {
    std::string name = "Bounded", display = "Bounded", path = "C:\\service.exe", group;
    std::string dependencies; // as the call takes it, each name ended by a NUL
    std::string account;
};

// A dependency list, "Dep0-ddd\0Dep1-ddd\0...", whose double-NUL-ended form takes the bytes given.
std::string DependencyListOf(size_t bytes) {
    std::string list;
    size_t left = bytes - 1; // the closing NUL
    for (int i = 0; left > 0; ++i) {
        size_t length = std::min<size_t>(left - 1, 200);
        if (left - (length + 1) == 1)
            --length; // so that no name is left empty
        std::string name = "Dep" + std::to_string(i) + "-";
        name.resize(length, 'd');
        list += name + '\0';
        left -= length + 1;
    }
    return list;
}

// The call's error code, 0 when it created the service.
DWORD Create(const Texts& t) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    std::string dependencies = t.dependencies + '\0';
    Handle service =
        CreateServiceA(manager, t.name.c_str(), t.display.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       t.path.c_str(), t.group.empty() ? nullptr : t.group.c_str(), nullptr,
                       t.dependencies.empty() ? nullptr : dependencies.c_str(),
                       t.account.empty() ? nullptr : t.account.c_str(), nullptr);
    return service ? 0 : GetLastError();
}

Texts With(void (*change)(Texts&)) {
    Texts t;
    change(t);
    return t;
}

TEST(ScmRequestLimits, OverLongTextsOfANewServiceFailWithWindowsErrorCodes) {
    ServiceMachine m;
    struct Case {
        const char* what;
        Texts texts;
        DWORD error;
    } cases[] = {
        {"a command line of 70,000 characters", With([](Texts& t) { t.path.resize(70000, 'x'); }),
         ERROR_INVALID_PARAMETER},
        {"a command line one past the bound", With([](Texts& t) { t.path.resize(32768, 'x'); }),
         ERROR_INVALID_PARAMETER},
        {"a display name of 257", With([](Texts& t) { t.display.resize(257, 'x'); }),
         ERROR_INVALID_PARAMETER},
        {"a group name of 257", With([](Texts& t) { t.group.resize(257, 'x'); }),
         ERROR_INVALID_PARAMETER},
        {"a dependency list of 4,097 bytes",
         With([](Texts& t) { t.dependencies = DependencyListOf(4097); }), ERROR_INVALID_PARAMETER},
        {"a dependency list of 70,000 bytes",
         With([](Texts& t) { t.dependencies = DependencyListOf(70000); }), ERROR_INVALID_PARAMETER},
        {"an account name of 2,048", With([](Texts& t) { t.account.resize(2048, 'x'); }),
         ERROR_INVALID_PARAMETER},
        {"a service name of 257", With([](Texts& t) { t.name.resize(257, 'x'); }),
         ERROR_INVALID_NAME},
        {"a service name of 70,000", With([](Texts& t) { t.name.resize(70000, 'x'); }),
         ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Create(c.texts), c.error) << c.what;
        EXPECT_EQ(scmtest::StatusOf(c.texts.name).dwCurrentState, 0u) << c.what << " created";
    }

    // At the bounds themselves, the service is made and its configuration read back whole.
    Texts most;
    most.path.resize(32767, 'p');
    most.display.resize(256, 'd');
    most.group.resize(256, 'g');
    most.dependencies = DependencyListOf(4096);
    most.account = ".\\" + std::string(2045, 'a');
    ASSERT_EQ(Create(most), 0u);
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Bounded", SERVICE_ALL_ACCESS);
    DWORD needed = 0;
    EXPECT_FALSE(QueryServiceConfigA(service, nullptr, 0, &needed));
    std::vector<char> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed)) << GetLastError();
    EXPECT_EQ(std::string(config->lpBinaryPathName), most.path);
    EXPECT_EQ(std::string(config->lpDisplayName), most.display);
    EXPECT_EQ(std::string(config->lpServiceStartName), most.account);
    EXPECT_EQ(std::string(config->lpDependencies, most.dependencies.size()), most.dependencies);

    // A change beyond the bounds leaves the configuration as it was.
    std::string longPath(70000, 'x'), pastPath(32768, 'x');
    for (const std::string* path : {&longPath, &pastPath}) {
        EXPECT_FALSE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                          SERVICE_NO_CHANGE, path->c_str(), nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << path->size();
    }
    ASSERT_TRUE(QueryServiceConfigA(service, config, needed, &needed));
    EXPECT_EQ(std::string(config->lpBinaryPathName), most.path);
}

TEST(ScmRequestLimits, StartArgumentsBeyondTheBoundsOrAMessageFailTheStart) {
    ServiceMachine m;
    ASSERT_TRUE(scmtest::CreateDemandService("Echo", scmtest::RoleCommandLine("EchoService")));
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, "Echo", SERVICE_START);
    struct Case {
        const char* what;
        size_t count, length;
    } cases[] = {
        {"1,025 arguments", 1025, 1},
        {"an argument of 1,024 characters", 1, 1024},
        // Within Windows' bounds, but longer than one message of this machine's manager.
        {"100 arguments of 1,000 characters", 100, 1000},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts(c.count, std::string(c.length, 'a'));
        std::vector<LPCSTR> arguments;
        for (const auto& text : texts)
            arguments.push_back(text.c_str());
        EXPECT_FALSE(StartServiceA(service, static_cast<DWORD>(c.count), arguments.data()))
            << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
        EXPECT_EQ(scmtest::StatusOf("Echo").dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    }
    std::string most(1023, 'z');
    LPCSTR arguments[] = {most.c_str(), "short"};
    ASSERT_TRUE(StartServiceA(service, 2, arguments)) << GetLastError();
    ASSERT_TRUE(scmtest::WaitForState("Echo", SERVICE_RUNNING));
    EXPECT_EQ(w32test::ReadHostFile(scmtest::NoteFile("Echo.args")), "Echo|" + most + "|short\n");
}

// Requests written by hand, past the client's own checks: the daemon refuses them alike.
TEST(ScmRequestLimits, TheDaemonRefusesWhatNoWindowsCallerCanSend) {
    ServiceMachine m;
    using advapi::ScmRequest;
    struct Case {
        const char* what;
        std::string name, display, path;
        std::vector<std::string> dependencies;
        DWORD error;
    } cases[] = {
        {"a command line of 40,000 characters",
         "Forged",
         "Forged",
         std::string(40000, 'x'),
         {},
         ERROR_INVALID_PARAMETER},
        {"a display name of 300",
         "Forged",
         std::string(300, 'd'),
         "C:\\x.exe",
         {},
         ERROR_INVALID_PARAMETER},
        {"a NUL in the name",
         std::string("For\0ged", 7),
         "Forged",
         "C:\\x.exe",
         {},
         ERROR_INVALID_NAME},
        {"a NUL in the command line",
         "Forged",
         "Forged",
         std::string("C:\\x.exe\0 -evil", 15),
         {},
         ERROR_INVALID_PARAMETER},
        {"a NUL in a dependency",
         "Forged",
         "Forged",
         "C:\\x.exe",
         {std::string("Dep\0Other", 9)},
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        advapi::MessageWriter request = advapi::RequestOf(ScmRequest::CreateService);
        request.Number(SC_MANAGER_ALL_ACCESS).Text(c.name).Text(c.display);
        request.Number(SERVICE_ALL_ACCESS).Number(SERVICE_WIN32_OWN_PROCESS);
        request.Number(SERVICE_DEMAND_START).Number(SERVICE_ERROR_NORMAL).Text(c.path).Text("");
        request.Texts(c.dependencies).Text("").Number(0).Text(""); // no account, no password
        advapi::MessageReader reply;
        EXPECT_EQ(advapi::AskManager(request, reply), c.error) << c.what;
    }
    EXPECT_EQ(scmtest::StatusOf("Forged").dwCurrentState, 0u);
    EXPECT_EQ(scmtest::StatusOf("For").dwCurrentState, 0u);

    // A message longer than any the protocol carries is answered, not left unanswered.
    int fd = advapi::ConnectToManager();
    ASSERT_GE(fd, 0);
    std::string huge = advapi::RequestOf(ScmRequest::QueryStatus).Bytes() + std::string(70000, 'q');
    ASSERT_EQ(send(fd, huge.data(), huge.size(), 0), static_cast<ssize_t>(huge.size()));
    advapi::MessageReader reply;
    ASSERT_TRUE(advapi::ReceiveScmMessage(fd, reply));
    EXPECT_EQ(reply.Number(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
    close(fd);
}

} // namespace
