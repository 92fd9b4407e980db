// The registry settings reader and the choice of database server.
#include "CError.h"
#include "Database.h"
#include "ServerSettings.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

const char* const socketLibraryName = "WSOCK32.DLL";

namespace {

void SetValue(const char* keyName, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetSetting(const char* name, const std::string& text) {
    SetValue(serverSettingsKey, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Runs a step and returns what it threw: "text|code", or "" when it did not throw.
template <class F> std::string Thrown(F step) {
    try {
        step();
    } catch (CError* e) {
        std::string what = std::string(e->message) + "|" + std::to_string(e->code);
        delete e;
        return what;
    }
    return "";
}

} // namespace

TEST(ReadServerSetting, ReportsTheRegistryStatusWithTheValueName) {
    w32test::TestMachine machine;
    char buffer[100];
    EXPECT_EQ(Thrown([&] { ReadServerSetting("LogFile", buffer, sizeof buffer); }),
              "RegOpenKeyEx|2");
    SetSetting("JVMDLL", "C:\\jre\\jvm.dll");
    EXPECT_EQ(Thrown([&] { ReadServerSetting("LogFile", buffer, sizeof buffer); }),
              "RegQueryValueEx: LogFile|2");
    EXPECT_EQ(Thrown([&] { ReadServerSetting("JVMDLL", buffer, sizeof buffer); }), "");
    EXPECT_STREQ(buffer, "C:\\jre\\jvm.dll");
    SetSetting("RMIServer", "");
    EXPECT_EQ(Thrown([&] { ReadServerSetting("RMIServer", buffer, sizeof buffer); }), "");
    EXPECT_STREQ(buffer, "");
}

TEST(ReadServerSetting, ClassPathFitsUpToItsCapacity) {
    w32test::TestMachine machine;
    static char classPath[4096];
    SetSetting("ClassPath", std::string(4095, 'c'));
    EXPECT_EQ(Thrown([&] { ReadServerSetting("ClassPath", classPath, sizeof classPath); }), "");
    EXPECT_EQ(std::string(classPath).size(), 4095u);
    SetSetting("ClassPath", std::string(4096, 'c'));
    EXPECT_EQ(Thrown([&] { ReadServerSetting("ClassPath", classPath, sizeof classPath); }),
              "RegQueryValueEx: ClassPath|234");
}

TEST(ReadServerSetting, AValueOfAnotherTypeLandsAsRawBytesAndStaysTerminated) {
    w32test::TestMachine machine;
    DWORD number = 0x00414243; // "CBA" and a NUL, little-endian
    SetValue(serverSettingsKey, "LogFile", REG_DWORD, &number, 4);
    char buffer[MAX_PATH];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Thrown([&] { ReadServerSetting("LogFile", buffer, sizeof buffer); }), "");
    EXPECT_STREQ(buffer, "CBA");
    SetValue(serverSettingsKey, "Home", REG_BINARY, "abcd", 4); // no NUL of its own
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Thrown([&] { ReadServerSetting("Home", buffer, sizeof buffer); }), "");
    EXPECT_STREQ(buffer, "abcd");
}

TEST(ChooseDatabase, MySQLWinsThenPostgreSQLAndTheDirectoryEndsInABackslash) {
    struct Case {
        const char* mysql;    // null: value absent
        const char* postgres; // null: value absent
        int kind;
        const char* directory;
        const char* error;
    } cases[] = {
        {"C:\\db\\bin", "C:\\pg\\bin", MySQLDatabase, "C:\\db\\bin\\", ""},
        {nullptr, "C:\\pg\\bin\\", PostgreSQLDatabase, "C:\\pg\\bin\\", ""},
        {"", "C:\\pg\\bin", MySQLDatabase, "",
         "Couldn't read active database server from registry"},
        {nullptr, nullptr, NoDatabase, "", "Couldn't read active database server from registry"},
    };
    for (const auto& c : cases) {
        w32test::TestMachine machine;
        SetSetting("LogFile", "x"); // the key exists
        if (c.mysql)
            SetSetting("MySQLBin", c.mysql);
        if (c.postgres)
            SetSetting("PostgreSQLBin", c.postgres);
        activeDatabase = NoDatabase;
        settings.DatabaseDirectory[0] = 0;
        std::string thrown = Thrown([] { ChooseDatabase(); });
        EXPECT_EQ(thrown.substr(0, thrown.find('|')), c.error);
        EXPECT_EQ(activeDatabase, c.kind);
        if (!*c.error) {
            EXPECT_STREQ(settings.DatabaseDirectory, c.directory);
        }
    }
}
