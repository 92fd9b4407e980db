// Access tokens: the privileges each user holds, enabling them, and the checks on the calls.
#include <windows.h>

#include "testmachine.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

LUID Privilege(const char* name) {
    LUID luid{};
    LookupPrivilegeValueA(nullptr, name, &luid);
    return luid;
}

HANDLE OwnToken(DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
    HANDLE token = nullptr;
    return OpenProcessToken(GetCurrentProcess(), access, &token) ? token : nullptr;
}

// The result of one AdjustTokenPrivileges with a single privilege, and the earlier state of
// what it changed.
struct Adjusted {
    BOOL result = FALSE;
    DWORD error = 0;
    DWORD changed = 0;       // privileges reported in the previous state
    DWORD wasAttributes = 0; // of the first of them
};

Adjusted Adjust(HANDLE token, const char* name, DWORD attributes) {
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = Privilege(name);
    wanted.Privileges[0].Attributes = attributes;
    struct {
        TOKEN_PRIVILEGES head;
        LUID_AND_ATTRIBUTES more[4];
    } previous{};
    DWORD length = 0;
    Adjusted a;
    SetLastError(0xDEAD);
    a.result =
        AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous.head, &length);
    a.error = GetLastError();
    a.changed = previous.head.PrivilegeCount;
    a.wasAttributes = previous.head.Privileges[0].Attributes;
    return a;
}

// The privileges table: what a user holds, disabled at first, and what enabling each gives.
struct PrivilegeCase {
    const char* name;
    bool held;
};

// Checks the table for the caller's user; the number of rows that failed, each told on stderr.
int CheckPrivileges(const PrivilegeCase (&cases)[3]) {
    HANDLE token = OwnToken();
    if (!token)
        return 100;
    int failed = 0;
    for (const PrivilegeCase& c : cases) {
        Adjusted enable = Adjust(token, c.name, SE_PRIVILEGE_ENABLED);
        Adjusted again = Adjust(token, c.name, SE_PRIVILEGE_ENABLED);
        Adjusted disable = Adjust(token, c.name, 0);
        const DWORD error = c.held ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED;
        bool good = enable.result && enable.error == error && again.result &&
                    again.error == error && again.changed == 0 && disable.result &&
                    disable.error == error;
        if (c.held)
            good = good && enable.changed == 1 && enable.wasAttributes == 0 &&
                   disable.changed == 1 && disable.wasAttributes == SE_PRIVILEGE_ENABLED;
        else
            good = good && enable.changed == 0 && disable.changed == 0;
        if (!good) {
            std::fprintf(stderr, "%s: enable %d/%u/%u/%u, again %d/%u/%u, disable %d/%u/%u/%u\n",
                         c.name, enable.result, enable.error, enable.changed, enable.wasAttributes,
                         again.result, again.error, again.changed, disable.result, disable.error,
                         disable.changed, disable.wasAttributes);
            ++failed;
        }
    }
    CloseHandle(token);
    return failed;
}

const PrivilegeCase kAdministrator[] = {
    {SE_DEBUG_NAME, true}, {SE_SHUTDOWN_NAME, true}, {SE_BACKUP_NAME, false}};
const PrivilegeCase kOtherUser[] = {
    {SE_DEBUG_NAME, false}, {SE_SHUTDOWN_NAME, true}, {SE_BACKUP_NAME, false}};

} // namespace

W32_CHILD_ROLE(CheckPrivilegesAsNobody) {
    if (!w32test::BecomeNobody())
        return 90;
    return CheckPrivileges(kOtherUser);
}

TEST(Tokens, TheAdministratorHoldsDebugAndShutdownOtherUsersShutdownOnly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the table is the administrator's and another user's";
    w32test::TestMachine machine;
    EXPECT_EQ(CheckPrivileges(kAdministrator), 0);
    EXPECT_EQ(w32test::RunChild("CheckPrivilegesAsNobody"), 0);
}

TEST(Tokens, LookupPrivilegeValueKnowsTheLocalSystemsNames) {
    w32test::TestMachine machine;
    struct Case {
        const char* system;
        const char* name;
        DWORD id; // 0: the lookup fails with error
        DWORD error;
    } cases[] = {
        {nullptr, "SeDebugPrivilege", 20, 0},
        {nullptr, "SeShutdownPrivilege", 19, 0},
        {"", "seshutdownPRIVILEGE", 19, 0},
        {nullptr, "SeBackupPrivilege", 17, 0},
        {nullptr, "SeCreateGlobalPrivilege", 30, 0},
        {nullptr, "SeNoSuchPrivilege", 0, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, "", 0, ERROR_NO_SUCH_PRIVILEGE},
        {"\\\\elsewhere", "SeDebugPrivilege", 0, RPC_S_SERVER_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        LUID luid{0xFFFF, -1};
        SetLastError(0);
        BOOL found = LookupPrivilegeValueA(c.system, c.name, &luid);
        EXPECT_EQ(found != FALSE, c.id != 0) << c.name;
        if (c.id) {
            EXPECT_EQ(luid.LowPart, c.id) << c.name;
            EXPECT_EQ(luid.HighPart, 0) << c.name;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
}

// One token per process: every handle sees what another enabled.
TEST(Tokens, PrivilegesStayEnabledAcrossHandlesUntilDisabled) {
    w32test::TestMachine machine;
    HANDLE first = OwnToken(), second = OwnToken();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(Adjust(first, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED).result);
    Adjusted seen = Adjust(second, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
    EXPECT_EQ(seen.changed, 0u) << "already enabled through the first handle";

    struct {
        TOKEN_PRIVILEGES head;
        LUID_AND_ATTRIBUTES more[4];
    } previous{};
    DWORD length = 0;
    ASSERT_TRUE(
        AdjustTokenPrivileges(second, TRUE, nullptr, sizeof previous, &previous.head, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(previous.head.PrivilegeCount, 1u) << "disabling all reports what was enabled";
    EXPECT_EQ(previous.head.Privileges[0].Luid.LowPart, Privilege(SE_SHUTDOWN_NAME).LowPart);
    EXPECT_EQ(previous.head.Privileges[0].Attributes, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(Adjust(first, SE_SHUTDOWN_NAME, 0).changed, 0u) << "already disabled";
    CloseHandle(first);
    CloseHandle(second);
}

// In a child, as the token of the whole process loses the privilege: removed, it is gone for
// every handle, and enabling it again reads as a privilege never held.
W32_CHILD_ROLE(RemoveShutdownPrivilege) {
    HANDLE first = OwnToken(), second = OwnToken();
    Adjusted removed = Adjust(first, SE_SHUTDOWN_NAME, SE_PRIVILEGE_REMOVED);
    if (!removed.result || removed.error != ERROR_SUCCESS || removed.changed != 1)
        return 1;
    Adjusted gone = Adjust(second, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
    return gone.result && gone.error == ERROR_NOT_ALL_ASSIGNED && gone.changed == 0 ? 0 : 2;
}

TEST(Tokens, ARemovedPrivilegeIsGoneForGood) {
    w32test::TestMachine machine;
    EXPECT_EQ(w32test::RunChild("RemoveShutdownPrivilege"), 0);
}

// The call that Windows programs make: a record of 16 bytes, no previous state.
TEST(Tokens, EnablingWithoutPreviousStateAndAMixedRequest) {
    w32test::TestMachine machine;
    HANDLE token = OwnToken(TOKEN_ADJUST_PRIVILEGES);
    ASSERT_NE(token, nullptr);
    TOKEN_PRIVILEGES one{};
    one.PrivilegeCount = 1;
    one.Privileges[0].Luid = Privilege(SE_SHUTDOWN_NAME);
    one.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    SetLastError(0xDEAD);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &one, sizeof one, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // A privilege the token lacks beside one it holds: the held one changes all the same.
    struct {
        TOKEN_PRIVILEGES head;
        LUID_AND_ATTRIBUTES second;
    } two{};
    two.head.PrivilegeCount = 2;
    two.head.Privileges[0] = {Privilege(SE_BACKUP_NAME), SE_PRIVILEGE_ENABLED};
    two.second = {Privilege(SE_SHUTDOWN_NAME), 0};
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &two.head, sizeof two, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    HANDLE query = OwnToken();
    EXPECT_EQ(Adjust(query, SE_SHUTDOWN_NAME, 0).changed, 0u) << "the mixed request disabled it";
    CloseHandle(query);
    CloseHandle(token);
}

TEST(Tokens, AccessHandlesAndBuffersAreChecked) {
    w32test::TestMachine machine;
    HANDLE queryOnly = OwnToken(TOKEN_QUERY);
    ASSERT_NE(queryOnly, nullptr);
    EXPECT_FALSE(Adjust(queryOnly, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED).result);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE adjustOnly = OwnToken(TOKEN_ADJUST_PRIVILEGES);
    Adjusted withPrevious = Adjust(adjustOnly, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED);
    EXPECT_FALSE(withPrevious.result) << "the previous state needs TOKEN_QUERY";
    EXPECT_EQ(withPrevious.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE token = OwnToken();
    TOKEN_PRIVILEGES wanted{1, {{Privilege(SE_SHUTDOWN_NAME), SE_PRIVILEGE_ENABLED}}};
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(DWORD), &previous, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(Adjust(token, SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED).changed, 1u)
        << "a refused call changes nothing";
    Adjust(token, SE_SHUTDOWN_NAME, 0);
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE wrong : {event, static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(AdjustTokenPrivileges(wrong, TRUE, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_FALSE(OpenProcessToken(event, TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
    for (HANDLE h : {queryOnly, adjustOnly, token})
        CloseHandle(h);
}

TEST(Tokens, AnotherProcesssTokenIsOutOfReach) {
    w32test::TestMachine machine;
    std::string line = "/bin/sleep 600";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &child));
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(child.hProcess, TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
}

TEST(Tokens, TheNinetyFiveFamilyHasNoSecurity) {
    w32test::TestMachine machine("version = 98\n");
    HANDLE token = nullptr;
    LUID luid{};
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, SE_DEBUG_NAME, &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_FALSE(AdjustTokenPrivileges(nullptr, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}
