// The profile functions on INI files: reading, lists, defaults, and rewrites that keep the rest.
#include <windows.h>

#include "host/faults.h"
#include "testmachine.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

TEST(Profile, ReadsValuesSectionsAndKeysWithoutRegardToCase) {
    w32test::TestMachine machine;
    w32test::WriteHostFile(machine.HostPath("windows/wininit.ini"),
                           "[Rename]\r\nNUL=C:\\old.txt\r\nC:\\new.jar=C:\\tmp.jar\r\n\r\n[Other]"
                           "\r\nKey = \"quoted\" \r\n");
    char buf[256];
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {{"rename", "nul", "C:\\old.txt"},
                 {"RENAME", "c:\\NEW.jar", "C:\\tmp.jar"},
                 {"other", "key", "quoted"},
                 {"other", "missing", "fallback"},
                 {"missing", "key", "fallback"}};
    for (const auto& c : cases) {
        DWORD n = GetPrivateProfileStringA(c.section, c.key, "fallback  ", buf, sizeof buf,
                                           "wininit.ini");
        EXPECT_STREQ(buf, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::string(c.expected).size());
    }
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "wininit.ini");
    EXPECT_EQ(std::string(buf, n), std::string("Rename\0Other\0", 13));
    n = GetPrivateProfileStringA("Rename", nullptr, "", buf, sizeof buf,
                                 "C:\\WINDOWS\\WININIT.INI");
    EXPECT_EQ(std::string(buf, n), std::string("NUL\0C:\\new.jar\0", 15));
}

TEST(Profile, TruncatesToTheBuffer) {
    w32test::TestMachine machine;
    w32test::WriteHostFile(machine.HostPath("windows/a.ini"), "[s]\r\nk=abcdef\r\n");
    char buf[4];
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, "a.ini"), 3u);
    EXPECT_STREQ(buf, "abc");
}

TEST(Profile, WritesKeepOtherLinesAndDeleteKeysAndSections) {
    w32test::TestMachine machine;
    std::string path = machine.HostPath("windows/wininit.ini");
    w32test::WriteHostFile(path, "; comment\r\n[rename]\r\nNUL=C:\\a\r\n\r\n[keep]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("rename", "C:\\dst", "C:\\src", "wininit.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("keep", "x", "2", "wininit.ini"));
    EXPECT_EQ(w32test::ReadHostFile(path),
              "; comment\r\n[rename]\r\nNUL=C:\\a\r\nC:\\dst=C:\\src\r\n\r\n[keep]\r\nx=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("keep", "x", nullptr, "wininit.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("rename", nullptr, nullptr, "wininit.ini"));
    EXPECT_EQ(w32test::ReadHostFile(path), "; comment\r\n[keep]\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("new", "k", "v", "C:\\fresh.ini"));
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("fresh.ini")), "[new]\r\nk=v\r\n");
}

// A write finds its section and key in any case and keeps their spelling: only the value changes,
// and a new key joins the section as it is spelled in the file.
TEST(Profile, WritesKeepTheSpellingOfExistingSectionsAndKeys) {
    w32test::TestMachine machine;
    std::string path = machine.HostPath("windows/app.ini");
    w32test::WriteHostFile(path, "[Server]\r\nPort = 8080\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("SERVER", "port", "9090", "app.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("server", "Name", "main", "app.ini"));
    EXPECT_EQ(w32test::ReadHostFile(path), "[Server]\r\nPort=9090\r\nName=main\r\n");
    char buf[64];
    GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, "app.ini");
    EXPECT_STREQ(buf, "Server");
}

// A rewrite that the host refuses reports why, and leaves the file as it was and nothing beside it.
TEST(Profile, AFailedWriteLeavesTheFileAsItWas) {
    w32test::TestMachine machine;
    std::string path = machine.HostPath("windows/app.ini");
    w32test::WriteHostFile(path, "[s]\r\nk=old\r\n");
    struct Case {
        host::HostCall call;
        int err;
        DWORD error;
    } cases[] = {{host::HostCall::Write, ENOSPC, ERROR_DISK_FULL},
                 {host::HostCall::Open, EACCES, ERROR_ACCESS_DENIED},
                 {host::HostCall::Rename, EROFS, ERROR_WRITE_PROTECT}};
    for (const auto& c : cases) {
        host::InjectFault(c.call, c.err);
        EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "app.ini")) << c.err;
        EXPECT_EQ(GetLastError(), c.error) << c.err;
        host::ClearFaults();
        EXPECT_EQ(w32test::ReadHostFile(path), "[s]\r\nk=old\r\n") << c.err;
        EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\app.ini.w32tmp"), INVALID_FILE_ATTRIBUTES)
            << c.err;
    }
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", "app.ini"));
    EXPECT_EQ(w32test::ReadHostFile(path), "[s]\r\nk=new\r\n");
}
