// w32 restart: the moves left for the restart happen when the machine restarts, and only then.
#include <windows.h>

#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int RunTool(const std::string& output, const char* command) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(output.c_str(), "w", stdout))
            _exit(120);
        execl(W32_TOOL_PATH, W32_TOOL_PATH, command, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(RestartTool, CarriesOutTheRenameListOnce) {
    w32test::TestMachine machine;
    CreateDirectoryA("C:\\conflicts", nullptr);
    w32test::WriteHostFile(machine.HostPath("jaxp.jar"), "jar");
    ASSERT_TRUE(
        MoveFileExA("C:\\jaxp.jar", "C:\\conflicts\\jaxp.jar", MOVEFILE_DELAY_UNTIL_REBOOT));
    std::string output = machine.Prefix() + "/restart.out";
    EXPECT_EQ(RunTool(output, "restart"), 0);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("conflicts/jaxp.jar")), "jar");
    EXPECT_NE(w32test::ReadHostFile(output).find("1 pending move(s) carried out"),
              std::string::npos);
    EXPECT_EQ(RunTool(output, "restart"), 0); // nothing is left for the next one
    EXPECT_NE(w32test::ReadHostFile(output).find("0 pending move(s) carried out"),
              std::string::npos);
}
