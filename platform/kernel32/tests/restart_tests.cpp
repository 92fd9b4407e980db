// Moves left for the restart: recorded like the NT family does, carried out by the restart.
#include <windows.h>

#include "restart.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RenameList() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "<no key>";
    char data[16384];
    DWORD size = sizeof data, type = 0;
    LONG status = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return "<no value>";
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    return std::string(data, size);
}

bool Exists(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0;
}

} // namespace

TEST(DelayedMoves, RecordedAsPairsAndCarriedOutByTheRestart) {
    w32test::TestMachine machine;
    CreateDirectoryA("C:\\lib", nullptr);
    CreateDirectoryA("C:\\conflicts", nullptr);
    w32test::WriteHostFile(machine.HostPath("lib/jaxp.jar"), "jaxp");
    w32test::WriteHostFile(machine.HostPath("lib/old.txt"), "old");
    w32test::WriteHostFile(machine.HostPath("conflicts/parser.jar"), "stale");
    w32test::WriteHostFile(machine.HostPath("lib/parser.jar"), "parser");

    ASSERT_TRUE(
        MoveFileExA("C:\\lib\\jaxp.jar", "C:\\conflicts\\jaxp.jar", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA("C:\\lib\\old.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA("C:/lib/parser.jar", "C:\\conflicts\\parser.jar",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    static const char expected[] = "\\??\\C:\\lib\\jaxp.jar\0\\??\\C:\\conflicts\\jaxp.jar\0"
                                   "\\??\\C:\\lib\\old.txt\0\0"
                                   "\\??\\C:\\lib\\parser.jar\0!\\??\\C:\\conflicts\\parser.jar\0";
    EXPECT_EQ(RenameList(), std::string(expected, sizeof expected)); // with the closing NUL
    EXPECT_TRUE(Exists(machine.HostPath("lib/jaxp.jar"))); // nothing moves before the restart

    k32::RestartReport report = k32::CarryOutRestartMoves();
    EXPECT_EQ(report.failed.size(), 0u) << report.failed[0];
    EXPECT_EQ(report.done.size(), 3u);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("conflicts/jaxp.jar")), "jaxp");
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("conflicts/parser.jar")), "parser");
    EXPECT_FALSE(Exists(machine.HostPath("lib/old.txt")));
    EXPECT_EQ(RenameList(), "<no value>");
}

TEST(DelayedMoves, TheNinetyFiveFamilyHasNoMoveFileExButItsRestartReadsWininit) {
    w32test::TestMachine machine("version = 98\n");
    w32test::WriteHostFile(machine.HostPath("a.jar"), "a");
    w32test::WriteHostFile(machine.HostPath("gone.txt"), "x");
    EXPECT_FALSE(MoveFileExA("C:\\a.jar", "C:\\b.jar", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));

    ASSERT_TRUE(WritePrivateProfileStringA("rename", "C:\\b.jar", "C:\\a.jar", "wininit.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("rename", "NUL", "C:\\gone.txt", "wininit.ini"));
    k32::RestartReport report = k32::CarryOutRestartMoves();
    EXPECT_EQ(report.done.size(), 2u);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("b.jar")), "a");
    EXPECT_FALSE(Exists(machine.HostPath("gone.txt")));
    EXPECT_FALSE(Exists(machine.HostPath("windows/wininit.ini")));
    EXPECT_TRUE(Exists(machine.HostPath("windows/wininit.bak")));
}

W32_CHILD_ROLE(DelayedMoveAsNobody) {
    if (!w32test::BecomeNobody())
        return 99;
    if (MoveFileExA("C:\\x", "C:\\y", MOVEFILE_DELAY_UNTIL_REBOOT))
        return 1;
    return GetLastError() == ERROR_ACCESS_DENIED ? 0 : 2;
}

TEST(DelayedMoves, OnlyTheAdministratorMayLeaveMoves) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
    w32test::TestMachine machine;
    chmod(machine.Prefix().c_str(), 0755);
    EXPECT_EQ(w32test::RunChild("DelayedMoveAsNobody"), 0);
}

W32_CHILD_ROLE(RecordDelayedMoves) {
    for (int i = 0; i < 25; ++i) {
        std::string from = "C:\\" + args.at(0) + "-" + std::to_string(i) + ".jar";
        if (!MoveFileExA(from.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
            return 1;
    }
    return 0;
}

// Installers that run side by side each add to the same list: no move may be lost.
TEST(DelayedMoves, ProcessesAddingAtOnceLoseNoMove) {
    w32test::TestMachine machine;
    const char* const names[] = {"a", "b", "c", "d", "e", "f"};
    std::vector<w32test::Child> children;
    for (const char* name : names)
        children.push_back(w32test::StartChild("RecordDelayedMoves", {name}));
    for (auto& child : children)
        EXPECT_EQ(child.Wait(), 0);

    std::set<std::string> deleted;
    std::string list = RenameList();
    std::vector<std::string> texts;
    for (size_t at = 0; at < list.size(); at = list.find('\0', at) + 1)
        texts.push_back(list.substr(at, list.find('\0', at) - at));
    ASSERT_EQ(texts.size(), 25u * 6 * 2 + 1); // pairs and the closing empty text
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        EXPECT_EQ(texts[i + 1], "");
        deleted.insert(texts[i]);
    }
    for (const char* name : names)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(
                deleted.count("\\??\\C:\\" + std::string(name) + "-" + std::to_string(i) + ".jar"),
                1u);
}
