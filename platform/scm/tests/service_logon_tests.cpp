// The logon of a service's account at its start: the right to log on as a service, the password
// given for the account, and nothing of that password left anywhere in the machine.
#include "scm_testing.h"

#include "host/accounts.h"
#include "testmachine.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using scmtest::Handle;

const char kPassword[] = "Zq7-service-pass";

// A host user of its own for the test, removed again afterwards.
class HostUser {
  public:
    HostUser() : name_("w32svc" + std::to_string(getpid())) {
        std::string command = "useradd -M -N -s /usr/sbin/nologin " + name_ + " 2>/dev/null";
        made_ = std::system(command.c_str()) == 0;
    }
    ~HostUser() {
        if (made_)
            std::system(("userdel " + name_ + " 2>/dev/null").c_str());
    }
    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }
    uid_t Uid() const { return getpwnam(name_.c_str())->pw_uid; }

  private:
    std::string name_;
    bool made_ = false;
};

using scmtest::StartNamed;

bool CreateUnder(const char* name, const std::string& account, const char* password) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    std::string command = scmtest::RoleCommandLine("WhoAmIService");
    Handle service =
        CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                       nullptr, nullptr, account.c_str(), password);
    return service != nullptr;
}

bool ChangePassword(const char* name, const char* password) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, name, SERVICE_CHANGE_CONFIG);
    return ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                nullptr, nullptr, nullptr, nullptr, nullptr, password,
                                nullptr) != FALSE;
}

// The uid a WhoAmIService run reported, or -1 when it did not run.
long RanAs(const char* name) {
    if (!scmtest::WaitForState(name, SERVICE_STOPPED))
        return -1;
    SERVICE_STATUS status = scmtest::StatusOf(name);
    return status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR
               ? static_cast<long>(status.dwServiceSpecificExitCode)
               : -1;
}

// The files below the directory that hold the text.
void FilesHolding(const std::string& directory, const std::string& text,
                  std::vector<std::string>& found) {
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = directory + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            FilesHolding(path, text, found);
        else if (S_ISREG(st.st_mode) && w32test::ReadHostFile(path).find(text) != std::string::npos)
            found.push_back(path);
    }
    closedir(dir);
}

class ServiceLogon : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!user.Made())
            GTEST_SKIP() << "no host user can be made here";
        ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0); // the service's user must reach it
        ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
        account = ".\\" + user.Name();
    }
    HostUser user;
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    std::string account;
};

TEST_F(ServiceLogon, AnAccountMustBeTheMachinesAndHoldTheRightToLogOnAsAService) {
    ASSERT_TRUE(CreateUnder("Bound", account, nullptr));
    EXPECT_EQ(StartNamed("Bound"), DWORD(ERROR_SERVICE_LOGON_FAILED)) << "a host user alone";
    ASSERT_EQ(host::accounts::Add(user.Name(), kPassword), 0);
    EXPECT_EQ(StartNamed("Bound"), DWORD(ERROR_SERVICE_LOGON_FAILED))
        << "an account without the right";
    EXPECT_EQ(scmtest::StatusOf("Bound").dwCurrentState, DWORD(SERVICE_STOPPED));
    ASSERT_TRUE(scmtest::AllowServiceLogon(user.Name(), kPassword));
    ASSERT_EQ(StartNamed("Bound"), 0u);
    EXPECT_EQ(RanAs("Bound"), static_cast<long>(user.Uid()));
    // The other spellings of a local account name the same one.
    std::string computer = host::accounts::ComputerName() + "\\" + user.Name();
    struct Spelling {
        const char* service;
        std::string account;
    } spellings[] = {{"Plain", user.Name()}, {"Qualified", computer}};
    for (const auto& s : spellings) {
        ASSERT_TRUE(CreateUnder(s.service, s.account, kPassword)) << s.account;
        ASSERT_EQ(StartNamed(s.service), 0u) << s.account;
        EXPECT_EQ(RanAs(s.service), static_cast<long>(user.Uid())) << s.account;
    }
}

TEST_F(ServiceLogon, AWrongPasswordFailsEveryStartUntilARightOneIsGiven) {
    ASSERT_TRUE(scmtest::AllowServiceLogon(user.Name(), kPassword));
    ASSERT_TRUE(CreateUnder("Guarded", account, "not the password"));
    EXPECT_EQ(StartNamed("Guarded"), DWORD(ERROR_SERVICE_LOGON_FAILED));
    ASSERT_TRUE(ChangePassword("Guarded", nullptr)) << "a change without a password";
    EXPECT_EQ(StartNamed("Guarded"), DWORD(ERROR_SERVICE_LOGON_FAILED)) << "keeps the last check";
    ASSERT_TRUE(daemon.Restart());
    EXPECT_EQ(StartNamed("Guarded"), DWORD(ERROR_SERVICE_LOGON_FAILED))
        << "across the daemon's runs";
    ASSERT_TRUE(ChangePassword("Guarded", kPassword));
    ASSERT_EQ(StartNamed("Guarded"), 0u);
    EXPECT_EQ(RanAs("Guarded"), static_cast<long>(user.Uid()));
    // A service of the same name made again starts with no check held against it.
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(CreateUnder("Wrong then gone", account, "wrong"));
    {
        Handle gone = OpenServiceA(manager, "Wrong then gone", DELETE);
        ASSERT_TRUE(DeleteService(gone));
    }
    ASSERT_TRUE(CreateUnder("Wrong then gone", account, nullptr));
    EXPECT_EQ(StartNamed("Wrong then gone"), 0u);
}

TEST_F(ServiceLogon, ThePasswordIsNowhereInTheMachineAfterwards) {
    ASSERT_TRUE(scmtest::AllowServiceLogon(user.Name(), kPassword));
    ASSERT_TRUE(CreateUnder("Kept", account, kPassword));
    ASSERT_TRUE(ChangePassword("Kept", "a wrong Zq7-service-pass"));
    ASSERT_TRUE(ChangePassword("Kept", kPassword));
    ASSERT_EQ(StartNamed("Kept"), 0u);
    EXPECT_EQ(RanAs("Kept"), static_cast<long>(user.Uid()));
    std::vector<std::string> holding;
    FilesHolding(machine.Prefix(), kPassword, holding);
    EXPECT_TRUE(holding.empty()) << holding.front();
}

TEST_F(ServiceLogon, LocalSystemNeedsNoAccountNorRight) {
    ASSERT_TRUE(CreateUnder("System", "LocalSystem", "ignored"));
    ASSERT_EQ(StartNamed("System"), 0u);
    EXPECT_EQ(RanAs("System"), 0);
}

} // namespace
