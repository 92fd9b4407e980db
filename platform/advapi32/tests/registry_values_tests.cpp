// Registry values as Windows keeps them: raw bytes, sizes, types, names without case.
#include <windows.h>

#include "../host/faults.h"
#include "registry_testing.h"
#include "testmachine.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

using regtest::Key;

namespace {

class RegistryValues : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test Values", key), ERROR_SUCCESS);
    }
    w32test::TestMachine machine;
    Key key;
};

TEST_F(RegistryValues, EachTypeKeepsItsBytesAndSize) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Text", REG_SZ, std::string("C:\\Program\\bin\\serverlog.txt", 29)},
        {"Empty", REG_SZ, std::string("", 1)},
        {"Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x", 15)},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"Port", REG_DWORD, std::string("\xEA\x0C\x00\x00", 4)},
        {"Blob", REG_BINARY, std::string("\x00\xFF\x10\x00\x7F", 5)},
        {"Nothing", REG_BINARY, ""},
    };
    for (const auto& c : cases)
        ASSERT_EQ(regtest::SetBytes(key, c.name, c.bytes, c.type), ERROR_SUCCESS) << c.name;
    for (const auto& c : cases) {
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.bytes.size()) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        LONG status;
        EXPECT_EQ(regtest::Query(key, c.name, &status), c.bytes) << c.name;
        EXPECT_EQ(status, ERROR_SUCCESS) << c.name;
    }
}

// A string's size that leaves out its terminator: NT counts the NUL in when one follows the
// text in memory, and stores the bytes as given otherwise.
TEST_F(RegistryValues, AStringsTerminatorLeftOutOfItsSizeIsCountedInWhenItFollows) {
    struct Case {
        const char* name;
        DWORD type;
        const char* memory; // what lies at the data pointer
        DWORD size;         // the size passed
        std::string stored;
    } cases[] = {
        {"Followed", REG_SZ, "abc", 3, std::string("abc", 4)},
        {"Expand", REG_EXPAND_SZ, "%x%", 3, std::string("%x%", 4)},
        {"Bare", REG_SZ, "abcX", 3, "abc"},
        {"Counted", REG_SZ, "abc", 4, std::string("abc", 4)},
        {"Binary", REG_BINARY, "abc", 3, "abc"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(
            RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.memory), c.size),
            ERROR_SUCCESS)
            << c.name;
        LONG status;
        EXPECT_EQ(regtest::Query(key, c.name, &status), c.stored) << c.name;
    }
}

TEST_F(RegistryValues, BufferSizesAsTheSettingsReaderMeetsThem) {
    // A 4096-byte class path buffer takes 4095 characters and the NUL, not one more.
    struct Case {
        size_t length;
        DWORD capacity;
        LONG status;
    } cases[] = {{4095, 4096, ERROR_SUCCESS}, {4096, 4096, ERROR_MORE_DATA},
                 {0, 1, ERROR_SUCCESS},       {0, 0, ERROR_MORE_DATA},
                 {10, 260, ERROR_SUCCESS},    {259, 260, ERROR_SUCCESS}};
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        ASSERT_EQ(regtest::SetText(key, "ClassPath", text), ERROR_SUCCESS);
        std::string buffer(c.capacity + 8, '#');
        DWORD size = c.capacity;
        LONG status = RegQueryValueExA(key, "ClassPath", nullptr, nullptr,
                                       reinterpret_cast<LPBYTE>(&buffer[0]), &size);
        EXPECT_EQ(status, c.status) << c.length << " in " << c.capacity;
        EXPECT_EQ(size, c.length + 1) << "the needed or the delivered size";
        if (status == ERROR_SUCCESS) {
            EXPECT_EQ(buffer.substr(0, size), text + '\0');
        }
        EXPECT_EQ(buffer[c.capacity], '#') << "nothing written past the buffer";
    }
}

TEST_F(RegistryValues, MissingValuesAndBadArguments) {
    DWORD size = 16;
    BYTE buffer[16];
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, buffer, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "a new key has no default value";
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", &reserved, nullptr, nullptr, &size),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "Data", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

TEST_F(RegistryValues, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(regtest::SetText(key, "LogFile", "first"), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(key, "LOGFILE", 7), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(regtest::Query(key, "logfile", nullptr, &type), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << "setting again replaces the type too";
    char name[32];
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "LogFile");
    EXPECT_EQ(RegDeleteValueA(key, "logFILE"), ERROR_SUCCESS);
    LONG status;
    regtest::Query(key, "LogFile", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, DefaultValueHasTheEmptyName) {
    ASSERT_EQ(regtest::SetText(key, nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Query(key, ""), std::string("default", 8));
    EXPECT_EQ(regtest::Query(key, nullptr), std::string("default", 8));
    EXPECT_EQ(RegDeleteValueA(key, ""), ERROR_SUCCESS);
    LONG status;
    regtest::Query(key, nullptr, &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryValues, NullDataPointerGivesSizeAndType) {
    ASSERT_EQ(regtest::SetText(key, "Home", "C:\\Programs"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Home", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Home", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryValues, EnumerationInCreationOrderWithSizes) {
    const char* names[] = {"Zeta", "alpha", "Mid"};
    for (const char* n : names)
        ASSERT_EQ(regtest::SetText(key, n, n), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetText(key, "alpha", "a longer text"), ERROR_SUCCESS); // keeps its place
    for (DWORD i = 0; i < 3; ++i) {
        char name[16];
        DWORD length = sizeof name, type = 0, size = 0;
        ASSERT_EQ(RegEnumValueA(key, i, name, &length, nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(length, std::string(names[i]).size());
        EXPECT_EQ(size, i == 1 ? 14u : length + 1);
    }
    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    length = 4; // "Zeta" needs 5 with its NUL
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    BYTE data[4];
    DWORD size = sizeof data;
    length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
}

TEST_F(RegistryValues, FunctionsReportByStatusAndLeaveTheLastErrorAlone) {
    SetLastError(1234);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        RegQueryValueExA(reinterpret_cast<HKEY>(0x5678), "x", nullptr, nullptr, nullptr, &size),
        ERROR_INVALID_HANDLE);
    Key sub;
    EXPECT_EQ(regtest::Open(key, "Absent", sub), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regtest::Create(key, "Present", sub), ERROR_SUCCESS);
    EXPECT_EQ(regtest::SetText(sub, "x", "y"), ERROR_SUCCESS);
    sub.Close();
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(RegistryValues, FailedWriteLeavesTheValueAsItWas) {
    ASSERT_EQ(regtest::SetText(key, "Port", "before"), ERROR_SUCCESS);
    host::InjectFault(host::HostCall::Write, ENOSPC);
    EXPECT_EQ(regtest::SetText(key, "Port", "after"), ERROR_DISK_FULL);
    EXPECT_EQ(regtest::SetText(key, "Other", "new"), ERROR_DISK_FULL);
    host::ClearFaults();
    EXPECT_EQ(regtest::Query(key, "Port"), std::string("before", 7));
    LONG status;
    regtest::Query(key, "Other", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regtest::SetText(key, "Port", "later"), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Query(key, "Port"), std::string("later", 6));
}

} // namespace
