// The installation directory as every program reads it from the installation key.
#include "InstallationKey.h"

#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Stores the bytes as they are: the byte after them in memory is never a NUL, which the
// registry would otherwise count in.
void SetDirectoryBytes(const std::string& bytes) {
    std::string data = bytes + 'X';
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Directory", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct DirectoryCase {
    const char* name;
    std::string stored; // the value's bytes as the installer wrote them
    InstallationDirectory answer;
    const char* directory; // the buffer afterwards
};

} // namespace

TEST(InstallationKey, DirectoryIsReadWithItsBackslashWhateverTheInstallerStored) {
    const std::string longest(MAX_PATH - 2, 'd'); // room for the backslash and the NUL
    const std::string tooLong(MAX_PATH - 1, 'd'); // the backslash would not fit
    const DirectoryCase cases[] = {
        {"with its NUL", std::string("C:\\Apps\\Srv") + '\0', InstallationDirectory::Read,
         "C:\\Apps\\Srv\\"},
        {"without its NUL", "C:\\Apps\\Srv", InstallationDirectory::Read, "C:\\Apps\\Srv\\"},
        {"with a backslash", std::string("C:\\Apps\\Srv\\") + '\0', InstallationDirectory::Read,
         "C:\\Apps\\Srv\\"},
        {"empty", std::string(1, '\0'), InstallationDirectory::Read, "\\"},
        {"as long as fits", longest, InstallationDirectory::Read, nullptr},
        {"too long for the backslash", tooLong, InstallationDirectory::NoValue, "untouched"},
        {"longer than a path", std::string(MAX_PATH + 40, 'd'), InstallationDirectory::NoValue,
         "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w32test::TestMachine machine;
        SetDirectoryBytes(c.stored);
        char directory[MAX_PATH] = "untouched";
        EXPECT_EQ(ReadInstallationDirectory(directory), c.answer);
        EXPECT_EQ(std::string(directory), c.directory ? c.directory : longest + "\\");
    }
}

TEST(InstallationKey, MissingKeyAndMissingValueAreToldApart) {
    w32test::TestMachine machine;
    char directory[MAX_PATH] = "untouched";
    EXPECT_EQ(ReadInstallationDirectory(directory), InstallationDirectory::NoKey);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadInstallationDirectory(directory), InstallationDirectory::NoValue);
    EXPECT_STREQ(directory, "untouched");
}

TEST(InstallationKey, AppendToPathKeepsThePathWhenTheTextDoesNotFit) {
    char path[MAX_PATH] = "C:\\Apps\\";
    EXPECT_TRUE(AppendToPath(path, "bin\\"));
    EXPECT_STREQ(path, "C:\\Apps\\bin\\");
    const std::string filler(MAX_PATH - 1 - lstrlenA(path), 'x');
    EXPECT_TRUE(AppendToPath(path, filler.c_str()));
    EXPECT_FALSE(AppendToPath(path, "y"));
    EXPECT_EQ(std::string(path), "C:\\Apps\\bin\\" + filler);
}
