// w32 restart: the moves left for the restart happen when the machine restarts, and only then.
#include <windows.h>

#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>

TEST(RestartTool, CarriesOutTheRenameListOnce) {
    w32test::TestMachine machine;
    CreateDirectoryA("C:\\conflicts", nullptr);
    w32test::WriteHostFile(machine.HostPath("jaxp.jar"), "jar");
    ASSERT_TRUE(
        MoveFileExA("C:\\jaxp.jar", "C:\\conflicts\\jaxp.jar", MOVEFILE_DELAY_UNTIL_REBOOT));
    w32test::ProgramRun first = w32test::RunProgram(W32_TOOL_PATH, {"restart"});
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("conflicts/jaxp.jar")), "jar");
    EXPECT_NE(first.out.find("1 pending move(s) carried out"), std::string::npos) << first.out;
    w32test::ProgramRun second = w32test::RunProgram(W32_TOOL_PATH, {"restart"});
    EXPECT_EQ(second.code, 0); // nothing is left for the next one
    EXPECT_NE(second.out.find("0 pending move(s) carried out"), std::string::npos) << second.out;
}
