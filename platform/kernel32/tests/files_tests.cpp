// CreateFileA's dispositions and access checks, file I/O, attributes, copies, moves and deletes.
#include <windows.h>

#include "fileobject.h"
#include "host/faults.h"
#include "testmachine.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileApi : public ::testing::Test {
  protected:
    w32test::TestMachine machine;

    std::string Host(const std::string& windowsRelative) {
        return machine.HostPath(windowsRelative);
    }
    void Put(const std::string& relative, const std::string& content) {
        w32test::WriteHostFile(Host(relative), content);
    }
    std::string Get(const std::string& relative) { return w32test::ReadHostFile(Host(relative)); }
    bool Exists(const std::string& relative) {
        struct stat st;
        return ::stat(Host(relative).c_str(), &st) == 0;
    }
    void TearDown() override { host::ClearFaults(); }
};

HANDLE Open(const char* path, DWORD access, DWORD disposition, DWORD share = 0,
            DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path, access, share, nullptr, disposition, attributes, nullptr);
}

std::string ReadAll(HANDLE h) {
    char buffer[256];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    return std::string(buffer, n);
}

bool WriteText(HANDLE h, const std::string& text) {
    DWORD n = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
           n == text.size();
}

TEST_F(FileApi, DispositionsGiveWindowsResultsAndLastErrors) {
    struct Case {
        DWORD disposition;
        bool present;
        bool opens;
        DWORD error;
        const char* contentAfter; // null: no file afterwards
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const auto& c : cases) {
        DeleteFileA("C:\\case.txt");
        if (c.present)
            Put("case.txt", "old");
        SetLastError(12345);
        HANDLE h = Open("C:\\case.txt", GENERIC_READ | GENERIC_WRITE, c.disposition);
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.present;
        EXPECT_EQ(error, c.error) << c.disposition << " " << c.present;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_EQ(Exists("case.txt"), c.contentAfter != nullptr) << c.disposition;
        if (c.contentAfter) {
            EXPECT_EQ(Get("case.txt"), c.contentAfter) << c.disposition << " " << c.present;
        }
    }
}

TEST_F(FileApi, EveryDispositionNeedsTheParentDirectory) {
    for (DWORD d : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open("C:\\missing\\file.txt", GENERIC_WRITE, d), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << d;
    }
    EXPECT_FALSE(Exists("missing"));
}

TEST_F(FileApi, BadArgumentsAreRefused) {
    struct Case {
        const char* path;
        DWORD access, disposition, share, error;
    } cases[] = {
        {"C:\\x.txt", GENERIC_WRITE, 0, 0, ERROR_INVALID_PARAMETER},
        {"C:\\x.txt", GENERIC_WRITE, 6, 0, ERROR_INVALID_PARAMETER},
        {"C:\\x.txt", GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
        {"C:\\x.txt", GENERIC_READ, OPEN_ALWAYS, 8, ERROR_INVALID_PARAMETER},
        {"C:\\x*.txt", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_INVALID_NAME},
        {"C:\\x|y.txt", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_INVALID_NAME},
        {"", GENERIC_READ, OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(c.path, c.access, c.disposition, c.share), INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.disposition;
    }
    EXPECT_FALSE(Exists("x.txt"));
}

TEST_F(FileApi, WriteReadSizeAndPointerRoundTrip) {
    HANDLE h = Open("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string text("hello\0world", 11);
    ASSERT_TRUE(WriteText(h, text));
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(ReadAll(h), "world");
    EXPECT_EQ(ReadAll(h), ""); // at the end: success with nothing read
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LONG highMove = 1;
    EXPECT_EQ(SetFilePointer(h, 2, &highMove, FILE_BEGIN),
              2u); // 4 GiB + 2: past the end is allowed
    EXPECT_EQ(highMove, 1);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Get("data.bin"), "hello");
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FileApi, HandlesOnlyDoWhatTheirAccessAllows) {
    Put("a.txt", "abc");
    HANDLE reader =
        Open("C:\\a.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    HANDLE writer =
        Open("C:\\a.txt", GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteText(reader, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char c;
    DWORD n = 7;
    EXPECT_FALSE(ReadFile(writer, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    CloseHandle(reader);
    CloseHandle(writer);
    EXPECT_EQ(Get("a.txt"), "abc");
}

TEST_F(FileApi, PipesAnswerWhatTheyHaveAndReportABrokenEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    using k32::FileObject;
    const unsigned both = k32::kAccessRead | k32::kAccessWrite;
    HANDLE reader = k32::InsertHandle(std::make_shared<FileObject>(ends[0], both));
    HANDLE writer = k32::InsertHandle(std::make_shared<FileObject>(ends[1], both));
    ASSERT_TRUE(WriteText(writer, "abc"));
    EXPECT_EQ(ReadAll(reader), "abc"); // does not wait for the rest of the buffer
    CloseHandle(writer);
    char c;
    DWORD n = 9;
    EXPECT_FALSE(ReadFile(reader, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_EQ(n, 0u);
    CloseHandle(reader);

    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    writer = k32::InsertHandle(std::make_shared<FileObject>(ends[1], both));
    EXPECT_FALSE(WriteText(writer, "nobody reads")); // an error, not the end of the process
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(writer);
}

TEST_F(FileApi, AppendOnlyAccessWritesAtTheEnd) {
    Put("log.txt", "one\n");
    HANDLE h = Open("C:\\log.txt", FILE_APPEND_DATA, OPEN_EXISTING, FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(WriteText(h, "two\n"));
    CloseHandle(h);
    EXPECT_EQ(Get("log.txt"), "one\ntwo\n");
}

TEST_F(FileApi, DirectoriesAndReadOnlyFilesRefuseWriting) {
    ASSERT_TRUE(CreateDirectoryA("C:\\folder", nullptr));
    EXPECT_EQ(Open("C:\\folder", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE dir = Open("C:\\folder", 0, OPEN_EXISTING, 0, FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_NE(dir, INVALID_HANDLE_VALUE);
    CloseHandle(dir);

    Put("ro.txt", "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    for (DWORD d : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open("C:\\ro.txt", GENERIC_WRITE, d), INVALID_HANDLE_VALUE) << d;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << d;
    }
    HANDLE reader = Open("C:\\ro.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(reader), "keep");
    CloseHandle(reader);
    EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Get("ro.txt"), "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\ro.txt"));
}

TEST_F(FileApi, InjectedHostFailuresBecomeWindowsErrors) {
    HANDLE h = Open("C:\\full.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    host::InjectFault(host::HostCall::Write, ENOSPC);
    DWORD n = 5;
    EXPECT_FALSE(WriteFile(h, "data", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(n, 0u);
    host::InjectFault(host::HostCall::Write, EDQUOT);
    EXPECT_FALSE(WriteText(h, "data"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    host::ClearFaults();
    CloseHandle(h);

    struct Case {
        host::HostCall call;
        int err;
        DWORD error;
    } opens[] = {{host::HostCall::Open, EACCES, ERROR_ACCESS_DENIED},
                 {host::HostCall::Open, EMFILE, ERROR_TOO_MANY_OPEN_FILES},
                 {host::HostCall::Open, EROFS, ERROR_WRITE_PROTECT},
                 {host::HostCall::Stat, EACCES, ERROR_ACCESS_DENIED}};
    for (const auto& c : opens) {
        host::InjectFault(c.call, c.err);
        EXPECT_EQ(Open("C:\\full.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << c.err;
        host::ClearFaults();
    }

    h = Open("C:\\full.txt", GENERIC_READ, OPEN_EXISTING);
    host::InjectFault(host::HostCall::Read, EIO);
    char c;
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    host::InjectFault(host::HostCall::Unlink, EACCES);
    CloseHandle(h);
    EXPECT_FALSE(DeleteFileA("C:\\full.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The calls behind attributes, searches, the current directory and file positions fail as the
// host reports, and the same call succeeds once the fault is gone.
TEST_F(FileApi, InjectedFailuresOfTheOtherFileCallsBecomeWindowsErrors) {
    Put("data.txt", "content");
    Put("attributes.txt", "");
    Put("replaced.txt", "old");
    ASSERT_TRUE(CreateDirectoryA("C:\\dir", nullptr));
    HANDLE h = Open("C:\\data.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char saved[4096], buffer[MAX_PATH];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    struct Case {
        const char* what;
        host::HostCall call;
        int err;
        std::function<bool()> succeeds;
        DWORD error;
    } cases[] = {
        {"SetFileAttributesA to read-only", host::HostCall::Chmod, EPERM,
         [] { return SetFileAttributesA("C:\\attributes.txt", FILE_ATTRIBUTE_READONLY); },
         ERROR_ACCESS_DENIED},
        {"SetFileAttributesA to hidden", host::HostCall::Setxattr, EACCES,
         [] { return SetFileAttributesA("C:\\dir", FILE_ATTRIBUTE_HIDDEN); }, ERROR_ACCESS_DENIED},
        {"FindFirstFileA", host::HostCall::Opendir, EACCES,
         [] {
             WIN32_FIND_DATAA found;
             HANDLE search = FindFirstFileA("C:\\*.txt", &found);
             return search != INVALID_HANDLE_VALUE && FindClose(search);
         },
         ERROR_ACCESS_DENIED},
        {"SetCurrentDirectoryA", host::HostCall::Chdir, EACCES,
         [] { return SetCurrentDirectoryA("C:\\dir"); }, ERROR_ACCESS_DENIED},
        {"GetCurrentDirectoryA", host::HostCall::Getcwd, ENOENT,
         [&] { return GetCurrentDirectoryA(sizeof buffer, buffer) != 0; }, ERROR_FILE_NOT_FOUND},
        {"SetFilePointer", host::HostCall::Lseek, EINVAL,
         [&] { return SetFilePointer(h, 7, nullptr, FILE_BEGIN) == 7; }, ERROR_INVALID_PARAMETER},
        {"SetEndOfFile", host::HostCall::Ftruncate, ENOSPC, [&] { return SetEndOfFile(h); },
         ERROR_DISK_FULL},
        {"CreateFileA over a file", host::HostCall::Ftruncate, EROFS,
         [] {
             HANDLE f = Open("C:\\replaced.txt", GENERIC_WRITE, CREATE_ALWAYS);
             return f != INVALID_HANDLE_VALUE && CloseHandle(f);
         },
         ERROR_WRITE_PROTECT},
    };
    for (const auto& c : cases) {
        host::InjectFault(c.call, c.err);
        SetLastError(0);
        EXPECT_FALSE(c.succeeds()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        host::ClearFaults();
        EXPECT_TRUE(c.succeeds()) << c.what << ", without the fault";
    }
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesA("C:\\attributes.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Get("replaced.txt"), "");
    EXPECT_EQ(::chdir(saved), 0);
}

TEST_F(FileApi, PathsMatchInAnyCaseWithEitherSlash) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files", nullptr));
    HANDLE h = Open("C:\\Program Files\\Server.CONF", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteText(h, "port=443");
    CloseHandle(h);
    h = Open("c:/PROGRAM FILES/server.conf", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(h), "port=443");
    CloseHandle(h);
    EXPECT_EQ(Get("Program Files/Server.CONF"), "port=443");
    EXPECT_NE(GetFileAttributesA("C:/program files\\SERVER.conf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA("c:\\program files/server.CONF"));
    EXPECT_FALSE(Exists("Program Files/Server.CONF"));
}

TEST_F(FileApi, AttributesAreKept) {
    Put("postmaster", "x");
    EXPECT_EQ(GetFileAttributesA("C:\\postmaster"), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    DWORD a = GetFileAttributesA("C:\\postmaster");
    ASSERT_TRUE(SetFileAttributesA("C:\\postmaster", a | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesA("C:\\postmaster"), static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesA("C:\\postmaster", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN |
                                                         FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\POSTMASTER"),
              static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_READONLY));
    struct stat st;
    ASSERT_EQ(::stat(Host("postmaster").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u); // read-only is the write bits
    // Clearing read-only alone, as the library relocation does, keeps the rest.
    ASSERT_TRUE(SetFileAttributesA("C:\\postmaster", GetFileAttributesA("C:\\postmaster") &
                                                         ~FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\postmaster"),
              static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(::stat(Host("postmaster").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);

    ASSERT_TRUE(CreateDirectoryA("C:\\dir", nullptr));
    EXPECT_EQ(GetFileAttributesA("C:\\dir"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(SetFileAttributesA("C:\\dir", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA("C:\\dir"),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN));

    EXPECT_EQ(GetFileAttributesA("C:\\nothing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\nothing\\file"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributesA("C:\\nothing", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileApi, CreationAttributesAndHiddenFilesOnOverwrite) {
    HANDLE h = Open("C:\\secret.txt", GENERIC_WRITE, CREATE_NEW, 0,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteText(h, "x")); // a new read-only file is writable through its creating handle
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesA("C:\\secret.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA("C:\\secret.txt", FILE_ATTRIBUTE_HIDDEN);
    // Overwriting a hidden file must keep it hidden.
    EXPECT_EQ(Open("C:\\secret.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    h = Open("C:\\secret.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    EXPECT_EQ(Get("secret.txt"), "");
}

TEST_F(FileApi, DeleteOnCloseRemovesTheFile) {
    HANDLE h = Open("C:\\temp.tmp", GENERIC_WRITE, CREATE_NEW, FILE_SHARE_DELETE,
                    FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists("temp.tmp"));
    CloseHandle(h);
    EXPECT_FALSE(Exists("temp.tmp"));
}

TEST_F(FileApi, DeleteReportsMissingFilesAndDirectories) {
    EXPECT_FALSE(DeleteFileA("C:\\none.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA("C:\\none\\none.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    CreateDirectoryA("C:\\dir", nullptr);
    EXPECT_FALSE(DeleteFileA("C:\\dir"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Exists("dir"));
}

TEST_F(FileApi, CopyKeepsContentTimeAndReadOnly) {
    Put("src.jar", std::string("PK\0\3", 4));
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Host("src.jar").c_str(), times, 0);
    SetFileAttributesA("C:\\src.jar", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(CopyFileA("C:\\src.jar", "C:\\copy.jar", TRUE));
    EXPECT_EQ(Get("copy.jar"), std::string("PK\0\3", 4));
    EXPECT_EQ(GetFileAttributesA("C:\\copy.jar"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    struct stat st;
    ASSERT_EQ(::stat(Host("copy.jar").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);

    EXPECT_FALSE(CopyFileA("C:\\src.jar", "C:\\copy.jar", TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(CopyFileA("C:\\src.jar", "C:\\copy.jar", FALSE)); // the copy is read-only now
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    Put("other.txt", "longer old content");
    ASSERT_TRUE(CopyFileA("C:\\src.jar", "C:\\other.txt", FALSE));
    EXPECT_EQ(Get("other.txt"), std::string("PK\0\3", 4));
    EXPECT_FALSE(CopyFileA("C:\\none", "C:\\x", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists("x"));
}

TEST_F(FileApi, ACopiedProgramStillRuns) {
    Put("tool", "#!/bin/sh\n");
    chmod(Host("tool").c_str(), 0755);
    ASSERT_TRUE(CopyFileA("C:\\tool", "C:\\tool2", FALSE));
    EXPECT_EQ(access(Host("tool2").c_str(), X_OK), 0);
}

TEST_F(FileApi, FailedCopyLeavesNoHalfWrittenFile) {
    Put("src.txt", "content");
    host::InjectFault(host::HostCall::Write, ENOSPC);
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\dst.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    host::ClearFaults();
    EXPECT_FALSE(Exists("dst.txt"));
}

TEST_F(FileApi, MovesFollowWindowsRules) {
    CreateDirectoryA("C:\\ext", nullptr);
    CreateDirectoryA("C:\\conflicts", nullptr);
    Put("ext/JAXP.JAR", "jaxp");
    ASSERT_TRUE(MoveFileA("C:\\ext\\jaxp.jar", "C:\\conflicts\\JAXP.JAR"));
    EXPECT_EQ(Get("conflicts/JAXP.JAR"), "jaxp");
    EXPECT_FALSE(Exists("ext/JAXP.JAR"));

    Put("ext/parser.jar", "new");
    Put("conflicts/parser.jar", "old");
    EXPECT_FALSE(MoveFileA("C:\\ext\\parser.jar", "C:\\conflicts\\parser.jar"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(
        MoveFileExA("C:\\ext\\parser.jar", "C:\\conflicts\\parser.jar", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Get("conflicts/parser.jar"), "new");

    EXPECT_FALSE(MoveFileA("C:\\ext\\parser.jar", "C:\\x.jar"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveFileA("C:\\conflicts\\parser.jar", "C:\\nowhere\\x.jar"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(MoveFileExA("C:\\conflicts\\parser.jar", nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // A change of letter case only renames the entry.
    ASSERT_TRUE(MoveFileA("C:\\conflicts\\parser.jar", "C:\\conflicts\\Parser.JAR"));
    EXPECT_EQ(Get("conflicts/Parser.JAR"), "new");
    EXPECT_FALSE(Exists("conflicts/parser.jar"));
    // A folder moves as a whole; a read-only file may be moved.
    SetFileAttributesA("C:\\conflicts\\Parser.JAR", FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(MoveFileA("C:\\conflicts", "C:\\moved"));
    EXPECT_EQ(Get("moved/JAXP.JAR"), "jaxp");
    EXPECT_EQ(GetFileAttributesA("C:\\moved\\parser.jar"),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

TEST_F(FileApi, MoveFileExIsMissingOnTheNinetyFiveFamily) {
    machine.Configure("version = 98\n");
    Put("a.txt", "a");
    EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\b.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_TRUE(MoveFileA("C:\\a.txt", "C:\\b.txt"));
}

} // namespace
