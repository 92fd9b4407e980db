// Environment variables: names in any case, the sizes GetEnvironmentVariableA answers, and
// what a child inherits.
#include <windows.h>

#include "process_children.h"
#include "testmachine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// A variable of this test's own, removed again when the test ends.
class EnvironmentVariable : public ::testing::Test {
  protected:
    const char* name = "W32TEST_Environment_Value";
    void TearDown() override { SetEnvironmentVariableA(name, nullptr); }
};

W32_CHILD_ROLE(ExpectVariable) {
    char value[64];
    DWORD n = GetEnvironmentVariableA(args.at(0).c_str(), value, sizeof value);
    return n == args.at(1).size() && value == args.at(1) ? 0 : 1;
}

// The value's length when it fits with its NUL, else the size needed with the NUL.
TEST_F(EnvironmentVariable, LengthsAndSizesFollowTheBuffer) {
    ASSERT_TRUE(SetEnvironmentVariableA(name, "C:\\Java"));
    struct Case {
        const char* lookedUp;
        DWORD size;
        DWORD answer;
        const char* buffer; // what the buffer holds afterwards
    } cases[] = {
        {"W32TEST_Environment_Value", 64, 7, "C:\\Java"},
        {"w32test_environment_VALUE", 8, 7, "C:\\Java"}, // any case; exactly room for the NUL
        {"W32TEST_ENVIRONMENT_VALUE", 7, 8, "untouched"},
        {"W32TEST_ENVIRONMENT_VALUE", 0, 8, "untouched"},
    };
    for (const auto& c : cases) {
        char buffer[64] = "untouched";
        EXPECT_EQ(GetEnvironmentVariableA(c.lookedUp, buffer, c.size), c.answer) << c.size;
        EXPECT_STREQ(buffer, c.buffer) << c.size;
    }
    EXPECT_EQ(GetEnvironmentVariableA(name, nullptr, 0), 8u);
}

TEST_F(EnvironmentVariable, AMissingOrRemovedVariableIsNotFound) {
    char buffer[16] = "untouched";
    for (const char* missing : {"W32TEST_NO_SUCH_VARIABLE", "", "W32TEST=X"}) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(GetEnvironmentVariableA(missing, buffer, sizeof buffer), 0u) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND)) << missing;
    }
    // An empty value is there: 0 as its length, with no error.
    ASSERT_TRUE(SetEnvironmentVariableA(name, ""));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetEnvironmentVariableA(name, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_STREQ(buffer, "");

    // A change in another case replaces the variable; a null value removes it.
    ASSERT_TRUE(SetEnvironmentVariableA("W32TEST_ENVIRONMENT_VALUE", "second"));
    EXPECT_EQ(GetEnvironmentVariableA(name, buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "second");
    ASSERT_TRUE(SetEnvironmentVariableA("w32test_environment_value", nullptr));
    EXPECT_EQ(GetEnvironmentVariableA(name, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    EXPECT_TRUE(SetEnvironmentVariableA(name, nullptr)); // nothing to remove is no failure

    EXPECT_FALSE(SetEnvironmentVariableA("A=B", "value"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(EnvironmentVariable, AChildInheritsWhatWasSet) {
    w32test::TestMachine machine;
    ASSERT_TRUE(SetEnvironmentVariableA(name, "inherited"));
    PROCESS_INFORMATION child;
    ASSERT_TRUE(
        proctest::StartRole("ExpectVariable", "W32TEST_ENVIRONMENT_VALUE inherited", child));
    EXPECT_EQ(proctest::ExitCodeAtEnd(child), 0u);
}

} // namespace
