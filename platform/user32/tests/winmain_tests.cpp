// w32_winmain: a GUI program's WinMain gets its module, the command line after its name, and
// SW_SHOWDEFAULT.
#include "../../testing/testmachine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(WinMain, GetsTheArgumentsAfterTheProgramNameAndItsResultIsTheExitCode) {
    w32test::TestMachine machine;
    struct Case {
        const char* arguments;
        const char* line;
    } cases[] = {
        {"", "[]"},
        {" /silent", "[/silent]"},
        {" \"two words\" plain", "[\"two words\" plain]"},
    };
    for (const auto& c : cases) {
        std::string command = std::string("'") + W32_WINMAIN_PROBE + "'" + c.arguments;
        FILE* probe = popen(command.c_str(), "r");
        ASSERT_NE(probe, nullptr);
        char output[512] = {};
        size_t n = fread(output, 1, sizeof output - 1, probe);
        int status = pclose(probe);
        std::string text(output, n);
        EXPECT_EQ(text, std::string("instance=1 previous=1 show=10 line=") + c.line + "\n")
            << c.arguments;
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
}

} // namespace
