// Windows' limits on names and depth, refused with the codes Windows gives for them.
#include <windows.h>

#include "registry_testing.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>

using regtest::Key;

namespace {

const char kBase[] = "SOFTWARE\\Limits";

// Windows (Vista) and Wine take a key name of 256 characters and refuse 257 with
// ERROR_INVALID_PARAMETER; the documented limit, held here, is 255.
TEST(RegistryLimits, KeyNamesOfMoreThan255CharactersAreRefusedByEveryFunction) {
    w32test::TestMachine machine;
    Key base;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kBase, base), ERROR_SUCCESS);
    struct Case {
        std::string subkey;
        LONG status;
    } cases[] = {
        {std::string(255, 'k'), ERROR_SUCCESS},
        {std::string(256, 'k'), ERROR_INVALID_PARAMETER},
        {std::string(300, 'k'), ERROR_INVALID_PARAMETER},
        {"above\\" + std::string(256, 'k') + "\\below", ERROR_INVALID_PARAMETER},
        {std::string(255, 'a') + "\\" + std::string(255, 'b'), ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        Key created, opened;
        EXPECT_EQ(regtest::Create(base, c.subkey.c_str(), created), c.status) << c.subkey.size();
        EXPECT_EQ(regtest::Open(base, c.subkey.c_str(), opened), c.status) << c.subkey.size();
        EXPECT_EQ(RegDeleteKeyA(base, c.subkey.c_str()), c.status) << c.subkey.size();
    }
}

TEST(RegistryLimits, ValueNamesOfMoreThan16383CharactersAreNeverStored) {
    w32test::TestMachine machine;
    Key key;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, kBase, key), ERROR_SUCCESS);
    const std::string longest(16383, 'v'), tooLong(16384, 'v');
    ASSERT_EQ(regtest::SetText(key, longest.c_str(), "kept"), ERROR_SUCCESS);
    EXPECT_EQ(regtest::Query(key, longest.c_str()), std::string("kept", 5));
    char name[16384];
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, 16383u);

    // As Windows: a name too long to be stored is a parameter error to set, and simply not
    // there for the functions that look a value up.
    EXPECT_EQ(regtest::SetText(key, tooLong.c_str(), "lost"), ERROR_INVALID_PARAMETER);
    LONG status;
    regtest::Query(key, tooLong.c_str(), &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, tooLong.c_str()), ERROR_FILE_NOT_FOUND);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
}

// A tree goes 512 keys deep below its root, counted from the root whatever handle the path
// starts at. Wine has no such limit; the code is the one Windows gives for names it refuses.
TEST(RegistryLimits, KeysGoNoDeeperThan512Levels) {
    w32test::TestMachine machine;
    Key parent;
    ASSERT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, "d", parent), ERROR_SUCCESS);
    std::string path = "d";
    for (int depth = 2; depth <= 512; ++depth) {
        Key child;
        ASSERT_EQ(regtest::Create(parent, "d", child), ERROR_SUCCESS) << depth;
        parent.Close();
        ASSERT_EQ(
            regtest::Open(HKEY_LOCAL_MACHINE, (path += "\\d").c_str(), parent, KEY_ALL_ACCESS),
            ERROR_SUCCESS)
            << depth;
    }
    Key deeper;
    EXPECT_EQ(regtest::Create(parent, "d", deeper), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regtest::Create(HKEY_LOCAL_MACHINE, (path + "\\d\\e").c_str(), deeper),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(regtest::Open(HKEY_LOCAL_MACHINE, (path + "\\d").c_str(), deeper),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(regtest::SetText(parent, "AtTheBottom", "fine"), ERROR_SUCCESS);
}

} // namespace
