// LogonUserA against the machine's accounts: right and wrong passwords, unknown users, domains.
#include <windows.h>

#include "host/accounts.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using LogonFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, DWORD, DWORD, PHANDLE);

// LogonUserA as the product finds it: by name in ADVAPI32.
LogonFunction FoundLogonUser() {
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    return advapi ? reinterpret_cast<LogonFunction>(GetProcAddress(advapi, "LogonUserA")) : nullptr;
}

struct Outcome {
    BOOL result;
    DWORD error;
};

Outcome Logon(const char* user, const char* domain, const char* password,
              DWORD type = LOGON32_LOGON_NETWORK) {
    HANDLE token = reinterpret_cast<HANDLE>(0x1);
    SetLastError(0xDEAD);
    BOOL result = FoundLogonUser()(user, domain, password, type, LOGON32_PROVIDER_DEFAULT, &token);
    DWORD error = GetLastError();
    if (result) {
        EXPECT_NE(token, nullptr);
        EXPECT_TRUE(CloseHandle(token)) << "the token is a handle CloseHandle closes";
        EXPECT_FALSE(CloseHandle(token)) << "and only once";
    } else {
        EXPECT_EQ(token, nullptr) << "no token on a failure";
    }
    return {result, result ? 0 : error};
}

class LogonUser : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(FoundLogonUser(), nullptr);
        ASSERT_EQ(host::accounts::Add("Postgres", "R1ght pass"), 0);
        ASSERT_EQ(host::accounts::Add("empty", ""), 0);
    }
    w32test::TestMachine machine;
};

TEST_F(LogonUser, TheRightPasswordLogsOnAndEveryOtherFailsAlike) {
    const std::string computer = host::accounts::ComputerName();
    struct Case {
        const char* user;
        const char* domain;
        const char* password;
        DWORD type;
        DWORD error; // 0: logged on
    } cases[] = {
        {"Postgres", ".", "R1ght pass", LOGON32_LOGON_NETWORK, 0},
        {"postgres", nullptr, "R1ght pass", LOGON32_LOGON_INTERACTIVE, 0},
        {"POSTGRES", computer.c_str(), "R1ght pass", LOGON32_LOGON_NETWORK, 0},
        {"empty", ".", "", LOGON32_LOGON_NETWORK, 0},
        {"empty", ".", nullptr, LOGON32_LOGON_NETWORK, 0},
        {"Postgres", ".", "r1ght pass", LOGON32_LOGON_NETWORK, ERROR_LOGON_FAILURE},
        {"Postgres", ".", "R1ght pass ", LOGON32_LOGON_INTERACTIVE, ERROR_LOGON_FAILURE},
        {"Postgres", ".", "", LOGON32_LOGON_NETWORK, ERROR_LOGON_FAILURE},
        {"nosuchuser", ".", "R1ght pass", LOGON32_LOGON_NETWORK, ERROR_LOGON_FAILURE},
        {"Postgres", "ELSEWHERE", "R1ght pass", LOGON32_LOGON_NETWORK, ERROR_LOGON_FAILURE},
        {"Postgres", ".", "R1ght pass", 99, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        Outcome o = Logon(c.user, c.domain, c.password ? c.password : nullptr, c.type);
        EXPECT_EQ(o.result, c.error == 0) << c.user << "/" << (c.password ? c.password : "null");
        EXPECT_EQ(o.error, c.error) << c.user << "/" << (c.password ? c.password : "null");
    }
}

TEST_F(LogonUser, APasswordChangedOrAnAccountRemovedCountsAtTheNextLogon) {
    ASSERT_TRUE(Logon("Postgres", ".", "R1ght pass").result);
    ASSERT_EQ(host::accounts::SetPassword("Postgres", "n3w"), 0);
    EXPECT_EQ(Logon("Postgres", ".", "R1ght pass").error, DWORD(ERROR_LOGON_FAILURE));
    EXPECT_TRUE(Logon("Postgres", ".", "n3w").result);
    ASSERT_EQ(host::accounts::Remove("postgres"), 0);
    EXPECT_EQ(Logon("Postgres", ".", "n3w").error, DWORD(ERROR_LOGON_FAILURE));
}

// As nobody, who cannot read the account database: every logon fails.
W32_CHILD_ROLE(LogonAsNobody) {
    if (!w32test::BecomeNobody())
        return 120;
    HANDLE token = nullptr;
    BOOL result = LogonUserA(args.at(0).c_str(), ".", args.at(1).c_str(), LOGON32_LOGON_NETWORK,
                             LOGON32_PROVIDER_DEFAULT, &token);
    return !result && GetLastError() == ERROR_LOGON_FAILURE ? 0 : 1;
}

TEST_F(LogonUser, ACallerThatCannotReadTheAccountsLogsNoOneOn) {
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    EXPECT_EQ(w32test::RunChild("LogonAsNobody", {"Postgres", "R1ght pass"}), 0);
}

TEST(LogonFamilies, Windows98HasNoLogonUser) {
    w32test::TestMachine machine("version = 98\n");
    HANDLE token = nullptr;
    EXPECT_FALSE(LogonUserA("a", ".", "b", LOGON32_LOGON_NETWORK, 0, &token));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));
}

} // namespace
