// The console launchers' reading of bin\vornat.conf and the address they open.
#include "ConfigReader.h"
#include "Console.h"

#include "shell32/shelljournal.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An installation at C:\Inst whose bin\vornat.conf holds the given bytes (null: no file).
void LayOut(const w32test::TestMachine& machine, const char* conf) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulmanor Software\\Vornat", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Inst"), 8);
    RegCloseKey(key);
    CreateDirectoryA("C:\\Inst", nullptr);
    CreateDirectoryA("C:\\Inst\\bin", nullptr);
    if (conf)
        w32test::WriteHostFile(machine.HostPath("Inst/bin/vornat.conf"), conf);
}

} // namespace

TEST(ReadConfigValue, TakesWhatFollowsTheFirstEqualsOfTheFirstLineNamingTheSetting) {
    struct Case {
        const char* conf;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"https port=444\r\n", "https port", true, "444"},
        {"HTTPS PORT=444\r\n", "https port", true, "444"},
        {"https port= 444  \r\n", "https port", true, " 444"},
        {"context root=/app/\r\n", "context root", true, "/app/"},
        {"context root=app\\\r\n", "context root", true, "app"},
        {"https port\r\nhttps port=445\r\n", "https port", true, "445"},
        {"old https port=1\r\nhttps port=2\r\n", "https port", true, "1"},
        {"https port=\r\n", "https port", true, ""},
        {"a=b https port\r\n", "https port", true, "b https port"},
        {"https port=1\ncontext root=x  ", "https port", true, "1\ncontext root=x"},
        {"http port=80\r\n", "https port", false, "untouched"},
        {nullptr, "https port", false, "untouched"},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine;
        LayOut(machine, c.conf);
        CText value("untouched");
        EXPECT_EQ(ReadConfigValue(c.name, &value), c.found) << (c.conf ? c.conf : "(no file)");
        EXPECT_STREQ(value.CStr(), c.value) << (c.conf ? c.conf : "(no file)");
    }
}

TEST(ReadConfigValue, NoInstallationKeyOrDirectoryAnswersFalse) {
    w32test::TestMachine machine;
    CText value;
    EXPECT_FALSE(ReadConfigValue("https port", &value));
    HKEY key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ulmanor Software\\Vornat", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, &key, nullptr);
    RegCloseKey(key);
    EXPECT_FALSE(ReadConfigValue("https port", &value));
}

TEST(OpenConsole, BuildsTheLoginAddressFromPortAndContextRoot) {
    struct Case {
        const char* conf;
        const char* rest;
    } cases[] = {
        {"", "/login.jsp"},
        {"https port=443\r\n", "/login.jsp"},
        {"https port=444\r\n", ":444/login.jsp"},
        {"https port=444\r\ncontext root=app\r\n", ":444/app/login.jsp"},
        {"https port=444\r\ncontext root=/app/\r\n", ":444/app/login.jsp"},
        {"https port=443\r\ncontext root=/\r\n", "/login.jsp"},
        {"context root=a\r\n", "/a/login.jsp"},
        {"https port=444\r\ncontext root=//app//\r\n", ":444//app//login.jsp"},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine("opener = none\n");
        LayOut(machine, c.conf);
        OpenConsole();
        auto opened = shell::ReadShellJournal();
        ASSERT_EQ(opened.size(), 1u) << c.conf;
        EXPECT_EQ(opened[0].verb, "open");
        EXPECT_EQ(opened[0].file, std::string("https://127.0.0.1") + c.rest) << c.conf;
        EXPECT_EQ(opened[0].show, SW_SHOWMAXIMIZED);
    }
}

TEST(OpenConsole, AnAddressTooLongForItsBufferIsNotOpened) {
    w32test::TestMachine machine("opener = none\n");
    LayOut(machine, ("context root=" + std::string(300, 'x') + "\r\n").c_str());
    OpenConsole();
    EXPECT_TRUE(shell::ReadShellJournal().empty());
}
