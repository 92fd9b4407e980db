// Directories, the current directory, full and short path names, and directory searches.
#include <windows.h>

#include "testmachine.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class DirectoryApi : public ::testing::Test {
  protected:
    w32test::TestMachine machine;
    std::string startDirectory;

    void SetUp() override {
        char cwd[4096];
        startDirectory = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    void TearDown() override { EXPECT_EQ(chdir(startDirectory.c_str()), 0); }
    void Put(const std::string& relative, const std::string& content = "") {
        w32test::WriteHostFile(machine.HostPath(relative), content);
    }
};

TEST_F(DirectoryApi, CreateAndRemoveGiveWindowsErrors) {
    EXPECT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
    EXPECT_FALSE(CreateDirectoryA("c:\\apps", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\Missing\\Apps", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    Put("file.txt");
    EXPECT_FALSE(CreateDirectoryA("C:\\file.txt", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    Put("Apps/inside.txt");
    EXPECT_FALSE(RemoveDirectoryA("C:\\Apps"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\file.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Nothing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(DeleteFileA("C:\\apps\\inside.txt"));
    EXPECT_TRUE(RemoveDirectoryA("C:/APPS"));
    EXPECT_EQ(GetFileAttributesA("C:\\Apps"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DirectoryApi, CurrentDirectoryIsShownInWindowsFormWithWindowsBufferRules) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Srv", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Srv\\Bin", nullptr));
    ASSERT_TRUE(SetCurrentDirectoryA("c:/srv/bin"));
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 10u);
    EXPECT_STREQ(buffer, "c:\\srv\\bin"); // the caller's letter case, not the disk's
    std::strcpy(buffer, "untouched");
    EXPECT_EQ(GetCurrentDirectoryA(10, buffer), 11u); // no room for the NUL: the size needed
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 11u);
    EXPECT_EQ(GetCurrentDirectoryA(11, buffer), 10u);

    // Relative names are taken from it.
    HANDLE h = CreateFileA("server.log", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_NE(GetFileAttributesA("C:\\Srv\\Bin\\server.log"), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 6u);
    EXPECT_STREQ(buffer, "c:\\srv");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
    EXPECT_STREQ(buffer, "C:\\");

    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Srv\\Bin\\server.log"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 3u);
}

// The current directory is the text it was set to, made full: no trailing backslash but a
// root's, "." and ".." resolved, either slash; a relative full path name follows that text.
TEST_F(DirectoryApi, CurrentDirectoryKeepsTheTextItWasSetTo) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Data", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Data\\Logs", nullptr));
    struct Case {
        const char* set;
        const char* current;
    } cases[] = {
        {"C:\\DATA\\LOGS\\", "C:\\DATA\\LOGS"},
        {"c:/data/./logs/../LOGS//", "c:\\data\\LOGS"},
        {"..", "c:\\data"}, // relative to the text set before
        {"Logs", "c:\\data\\Logs"},
        {"c:\\", "c:\\"},
        {"\\DaTa", "c:\\DaTa"}, // rooted on the current drive, as it was written
    };
    char buffer[MAX_PATH];
    for (const auto& c : cases) {
        ASSERT_TRUE(SetCurrentDirectoryA(c.set)) << c.set;
        EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), std::strlen(c.current)) << c.set;
        EXPECT_STREQ(buffer, c.current) << c.set;
    }
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\DATA\\LOGS"));
    ASSERT_GT(GetFullPathNameA("..\\x.txt", sizeof buffer, buffer, nullptr), 0u);
    EXPECT_STREQ(buffer, "C:\\DATA\\x.txt");
    ASSERT_GT(GetFullPathNameA("x.txt", sizeof buffer, buffer, nullptr), 0u);
    EXPECT_STREQ(buffer, "C:\\DATA\\LOGS\\x.txt");

    // A failed change keeps the text; a change behind the platform's back shows the disk's name.
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Data\\Missing"));
    GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "C:\\DATA\\LOGS");
    ASSERT_EQ(chdir(machine.HostPath("Data").c_str()), 0);
    GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "C:\\Data");
}

TEST_F(DirectoryApi, FullPathNamesAreTidiedAsText) {
    CreateDirectoryA("C:\\Work", nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Work"));
    struct Case {
        const char* name;
        const char* full;
        const char* filePart; // null: none
    } cases[] = {
        {"file.txt", "C:\\Work\\file.txt", "file.txt"},
        {"..\\Other\\File.TXT", "C:\\Other\\File.TXT", "File.TXT"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c", "c"},
        {"c:/a//b/", "c:\\a\\b\\", nullptr},
        {"\\root.txt", "C:\\root.txt", "root.txt"},
        {"C:rel", "C:\\Work\\rel", "rel"},
        {"D:rel", "D:\\rel", "rel"},
        {"C:", "C:\\Work", "Work"},
        {"C:\\..\\..", "C:\\", nullptr},
        {"name. ", "C:\\Work\\name", "name"},
    };
    for (const auto& c : cases) {
        char buffer[MAX_PATH];
        LPSTR filePart = reinterpret_cast<LPSTR>(1);
        DWORD n = GetFullPathNameA(c.name, sizeof buffer, buffer, &filePart);
        EXPECT_EQ(n, std::strlen(c.full)) << c.name;
        EXPECT_STREQ(buffer, c.full) << c.name;
        if (c.filePart) {
            EXPECT_STREQ(filePart, c.filePart) << c.name;
        } else {
            EXPECT_EQ(filePart, nullptr) << c.name;
        }
    }
    char small[4];
    EXPECT_EQ(GetFullPathNameA("file.txt", sizeof small, small, nullptr), 17u);
}

TEST_F(DirectoryApi, TempPathIsAnExistingDirectoryEndingInABackslash) {
    char buffer[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    ASSERT_GT(n, 3u);
    EXPECT_EQ(n, std::strlen(buffer));
    EXPECT_EQ(buffer[n - 1], '\\');
    EXPECT_EQ(GetFileAttributesA(buffer), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetTempPathA(2, buffer), n + 1);
}

TEST_F(DirectoryApi, ShortPathOfAnExistingPathIsItsLongForm) {
    CreateDirectoryA("C:\\Program Files", nullptr);
    Put("Program Files/conflicts.jar");
    char buffer[MAX_PATH];
    const char* path = "C:\\Program Files\\conflicts.jar";
    EXPECT_EQ(GetShortPathNameA(path, buffer, sizeof buffer), std::strlen(path));
    EXPECT_STREQ(buffer, path);
    EXPECT_EQ(GetShortPathNameA(path, buffer, 5), std::strlen(path) + 1);
    std::strcpy(buffer, "c:/program files");
    EXPECT_EQ(GetShortPathNameA(buffer, buffer, sizeof buffer), 16u); // in place, as callers do
    EXPECT_STREQ(buffer, "c:/program files");

    std::strcpy(buffer, "kept");
    EXPECT_EQ(GetShortPathNameA("C:\\Program Files\\parser.jar", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(GetShortPathNameA("C:\\Nowhere\\parser.jar", buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

class FindFiles : public DirectoryApi {
  protected:
    void SetUp() override {
        DirectoryApi::SetUp();
        CreateDirectoryA("C:\\ext", nullptr);
        CreateDirectoryA("C:\\ext\\sub", nullptr);
        Put("ext/jaxp.jar", "12345");
        Put("ext/PARSER.JAR", "1");
        Put("ext/readme");
        Put("ext/a.txt");
    }

    // The names a search reports, in order; the error that ended it in `end`.
    std::vector<std::string> Names(const char* pattern, DWORD& end) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern, &data);
        if (h == INVALID_HANDLE_VALUE) {
            end = GetLastError();
            return names;
        }
        do
            names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        end = GetLastError();
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

TEST_F(FindFiles, WildcardsMatchTheLastComponentWithoutRegardToCase) {
    using Names_ = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names_ names;
        DWORD end;
    } cases[] = {
        {"C:\\ext\\*.jar", {"jaxp.jar", "PARSER.JAR"}, ERROR_NO_MORE_FILES},
        {"c:/EXT/*.JAR", {"jaxp.jar", "PARSER.JAR"}, ERROR_NO_MORE_FILES},
        {"C:\\ext\\*",
         {".", "..", "a.txt", "jaxp.jar", "PARSER.JAR", "readme", "sub"},
         ERROR_NO_MORE_FILES},
        {"C:\\ext\\*.*",
         {".", "..", "a.txt", "jaxp.jar", "PARSER.JAR", "readme", "sub"},
         ERROR_NO_MORE_FILES},
        {"C:\\ext\\?.txt", {"a.txt"}, ERROR_NO_MORE_FILES},
        {"C:\\ext\\*.", {".", "..", "readme", "sub"}, ERROR_NO_MORE_FILES},
        {"C:\\ext\\parser.jar", {"PARSER.JAR"}, ERROR_NO_MORE_FILES},
        {"C:\\ext", {"ext"}, ERROR_NO_MORE_FILES},
        {"C:\\ext\\*.zip", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\ext\\", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\none\\*.*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\ext\\a.txt\\*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\e*\\*.jar", {}, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        DWORD end = 0;
        EXPECT_EQ(Names(c.pattern, end), c.names) << c.pattern;
        EXPECT_EQ(end, c.end) << c.pattern;
    }
}

TEST_F(FindFiles, EntriesCarryAttributesSizesAndTimes) {
    SetFileAttributesA("C:\\ext\\jaxp.jar", FILE_ATTRIBUTE_READONLY);
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\ext\\j*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // 2020 or later, in 100 ns units since 1601.
    unsigned long long written =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    EXPECT_GT(written, 132223104000000000ULL);
    FindClose(h);
    h = FindFirstFileA("C:\\ext\\sub", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindFiles, TheRootOfADriveHasNoDotEntries) {
    DWORD end = 0;
    std::vector<std::string> names = Names("C:\\*", end);
    EXPECT_EQ(end, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ext"), 1);
}

TEST_F(FindFiles, ARelativePatternSearchesTheCurrentDirectory) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\ext"));
    DWORD end = 0;
    EXPECT_EQ(Names("*.JAR", end), (std::vector<std::string>{"jaxp.jar", "PARSER.JAR"}));
    EXPECT_EQ(Names("sub\\*", end), (std::vector<std::string>{".", ".."}));
}

} // namespace
