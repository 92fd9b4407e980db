// Registry keys as Windows NT handles them: creation, opening, access masks, deletion, listing.
#include <windows.h>

#include "registry_testing.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using regtest::Key;

namespace {

class RegistryKeys : public ::testing::Test {
  protected:
    w32test::TestMachine machine;
};

TEST_F(RegistryKeys, CreateMakesIntermediateKeysAndTellsWhetherItWasNew) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        Key key;
        DWORD disposition = 0;
        ASSERT_EQ(regtest::Create(root, "SOFTWARE\\Maker\\Product\\Server", key, KEY_SET_VALUE,
                                  &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        Key again;
        ASSERT_EQ(regtest::Create(root, "software\\MAKER\\product\\server", again, KEY_READ,
                                  &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
        Key middle;
        EXPECT_EQ(regtest::Open(root, "Software\\Maker", middle), ERROR_SUCCESS);
    }
}

TEST_F(RegistryKeys, TheTwoRootsAreSeparate) {
    Key machineKey, userKey;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Only Machine", machineKey),
              ERROR_SUCCESS);
    EXPECT_EQ(regtest::Open(HKEY_CURRENT_USER, "SOFTWARE\\Only Machine", userKey),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryKeys, OpenFailures) {
    Key key;
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(static_cast<HKEY>(key), nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regtest::Open(HKEY_USERS, "x", key), ERROR_INVALID_HANDLE);
}

// Every operation refuses what the handle was not opened for, and nothing else.
TEST_F(RegistryKeys, AccessMaskOfTheHandleIsChecked) {
    {
        Key setup, child;
        ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Masked", setup), ERROR_SUCCESS);
        ASSERT_EQ(regtest::SetText(setup, "Value", "v"), ERROR_SUCCESS);
        ASSERT_EQ(regtest::Create(setup, "Existing", child), ERROR_SUCCESS);
    }
    struct Case {
        REGSAM access;
        LONG query, set, deleteValue, enumKeys, createNew, openExisting;
    } cases[] = {
        {KEY_QUERY_VALUE, 0, 5, 5, 5, 5, 0}, {KEY_SET_VALUE, 5, 0, 0, 5, 5, 0},
        {KEY_READ, 0, 5, 5, 0, 5, 0},        {KEY_WRITE, 5, 0, 0, 5, 0, 0},
        {KEY_ALL_ACCESS, 0, 0, 0, 0, 0, 0},  {GENERIC_READ, 0, 5, 5, 0, 5, 0},
        {MAXIMUM_ALLOWED, 0, 0, 0, 0, 0, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        Key key;
        ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Masked", key, c.access),
                  ERROR_SUCCESS);
        std::string name = "New" + std::to_string(round++);
        DWORD size = 0;
        char sub[32];
        DWORD subLength = sizeof sub;
        Key created, opened;
        EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, nullptr, &size), c.query)
            << std::hex << c.access;
        EXPECT_EQ(regtest::SetText(key, "Other", "x"), c.set) << std::hex << c.access;
        EXPECT_EQ(RegDeleteValueA(key, "Other"), c.deleteValue) << std::hex << c.access;
        EXPECT_EQ(RegEnumKeyExA(key, 0, sub, &subLength, nullptr, nullptr, nullptr, nullptr),
                  c.enumKeys)
            << std::hex << c.access;
        EXPECT_EQ(regtest::Create(key, name.c_str(), created, KEY_READ), c.createNew)
            << std::hex << c.access;
        EXPECT_EQ(regtest::Create(key, "Existing", opened, KEY_READ), c.openExisting)
            << std::hex << c.access;
    }
}

TEST_F(RegistryKeys, InvalidHandlesAreRefused) {
    HKEY bad = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7770));
    Key key;
    char name[8];
    DWORD length = sizeof name, size = 0;
    EXPECT_EQ(regtest::Open(bad, "x", key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regtest::Create(bad, "x", key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regtest::SetDword(bad, "x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteValueA(bad, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegDeleteKeyA(bad, "x"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumValueA(bad, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryInfoKeyA(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    // A closed key is an invalid handle too.
    HKEY closed;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &closed, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(regtest::SetDword(closed, "x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryKeys, OnlyKeysWithoutSubkeysAreDeleted) {
    Key leaf;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "SYSTEM\\Services\\daemon\\Parameters", leaf),
              ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetDword(leaf, "Debug", 0), ERROR_SUCCESS);
    leaf.Close();
    Key services;
    ASSERT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Services", services), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(services, "daemon"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(services, "DAEMON\\parameters"), ERROR_SUCCESS) << "values go with it";
    EXPECT_EQ(RegDeleteKeyA(services, "daemon\\Parameters"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(services, "daemon"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, "SYSTEM\\Services\\daemon", gone),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED) << "a root stays";
    EXPECT_EQ(RegDeleteKeyA(services, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeys, HandleOfADeletedKeyReportsItDeleted) {
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Doomed", key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "doomed"), ERROR_SUCCESS);
    DWORD size = 0;
    Key sub;
    EXPECT_EQ(regtest::SetDword(key, "x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(regtest::Create(key, "Sub", sub), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryKeys, SubkeysEnumerateInNameOrderWithTheirSpelling) {
    Key parent;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Accounts", parent), ERROR_SUCCESS);
    for (const char* name : {"00000002", "beta", "Alpha", "00000001", "Gamma"}) {
        Key sub;
        ASSERT_EQ(regtest::Create(parent, name, sub), ERROR_SUCCESS);
    }
    std::vector<std::string> seen;
    for (DWORD i = 0;; ++i) {
        char name[260];
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            break;
        }
        EXPECT_EQ(length, std::string(name).size());
        seen.push_back(name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"00000001", "00000002", "Alpha", "beta", "Gamma"}));
    char small[5];
    DWORD length = sizeof small; // "Alpha" needs 6
    EXPECT_EQ(RegEnumKeyExA(parent, 2, small, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
}

TEST_F(RegistryKeys, QueryInfoCountsAndLongestEntries) {
    Key key, sub;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Info", key), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(key, "LongerName", sub), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Create(key, "Short", sub), ERROR_SUCCESS);
    ASSERT_EQ(regtest::SetText(key, "A", "twelve bytes"), ERROR_SUCCESS); // 13 with NUL
    ASSERT_EQ(regtest::SetDword(key, "LongestValueName", 1), ERROR_SUCCESS);
    DWORD subkeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    EXPECT_EQ(maxSub, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 16u);
    EXPECT_EQ(maxData, 13u);
}

TEST_F(RegistryKeys, OpeningWithAnEmptySubkeyGivesANewHandleToTheSameKey) {
    Key key, same;
    ASSERT_EQ(regtest::Create(HKEY_CURRENT_USER, "Same", key), ERROR_SUCCESS);
    ASSERT_EQ(regtest::Open(key, "", same, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_NE(static_cast<HKEY>(same), static_cast<HKEY>(key));
    ASSERT_EQ(regtest::SetDword(same, "Through", 3), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Query(key, "through"), std::string("\x03\0\0\0", 4));
}

} // namespace
