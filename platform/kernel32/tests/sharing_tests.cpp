// Share modes of CreateFileA, DeleteFileA and MoveFileA, within one process and across processes.
#include <windows.h>

#include "testmachine.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr DWORD R = FILE_SHARE_READ, W = FILE_SHARE_WRITE, D = FILE_SHARE_DELETE;
constexpr DWORD kRead = GENERIC_READ, kWrite = GENERIC_WRITE, kBoth = GENERIC_READ | GENERIC_WRITE;

HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

class FileSharing : public ::testing::Test {
  protected:
    w32test::TestMachine machine;
    const std::string path = "C:\\shared.log";
    void SetUp() override { w32test::WriteHostFile(machine.HostPath("shared.log"), "content"); }
    bool FileThere(const std::string& relative) {
        struct stat st;
        return ::stat(machine.HostPath(relative).c_str(), &st) == 0;
    }
};

TEST_F(FileSharing, SecondOpenMustFitTheFirstBothWays) {
    struct Case {
        DWORD access1, share1, access2, share2;
        bool secondOpens;
    } cases[] = {
        {kRead, R, kRead, R, true},
        {kRead, R, kWrite, R | W, false},    // the first does not share writing
        {kWrite, R, kRead, R | W, true},     // a log and its reader
        {kWrite, R, kRead, R, false},        // the reader would not share the writer's access
        {kBoth, 0, kRead, R | W | D, false}, // exclusive
        {kBoth, 0, 0, 0, true},              // no data access: not part of sharing
        {0, 0, kBoth, 0, true},
        {kRead, R | W, kWrite, R | W, true},
        {kRead, R | W | D, DELETE, R | W | D, true},
        {kRead, R | W, DELETE, R | W | D, false},
        {DELETE, R | W | D, kRead, R | W, false}, // the second would not share deleting
        {kBoth, R | W, kBoth, R | W, true},
    };
    for (const auto& c : cases) {
        HANDLE first = Open(path, c.access1, c.share1);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(path, c.access2, c.share2);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
            << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
        if (second == INVALID_HANDLE_VALUE)
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        else
            CloseHandle(second);
        CloseHandle(first);
    }
}

TEST_F(FileSharing, RefusedCreateAlwaysLeavesTheContent) {
    HANDLE holder = Open(path, kRead, R);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(path, kWrite, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Open(path, kWrite, R, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("shared.log")), "content");
    CloseHandle(holder);
    HANDLE h = Open(path, kWrite, 0, CREATE_ALWAYS);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(w32test::ReadHostFile(machine.HostPath("shared.log")), "");
}

TEST_F(FileSharing, OpenFilesCanBeDeletedOrMovedOnlyWhenTheyShareDeleting) {
    HANDLE holder = Open(path, kRead, R | W);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA(path.c_str(), "C:\\moved.log"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    w32test::WriteHostFile(machine.HostPath("other.log"), "other");
    EXPECT_FALSE(MoveFileExA("C:\\other.log", path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(FileThere("shared.log"));
    EXPECT_TRUE(FileThere("other.log"));
    CloseHandle(holder);

    holder = Open(path, kRead, R | D);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(MoveFileA(path.c_str(), "C:\\moved.log"));
    EXPECT_TRUE(DeleteFileA("C:\\moved.log"));
    EXPECT_FALSE(FileThere("moved.log"));
    CloseHandle(holder);
}

TEST_F(FileSharing, ClosingTheHandleEndsTheClaim) {
    HANDLE holder = Open(path, kBoth, 0);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(path, kRead, R | W | D), INVALID_HANDLE_VALUE);
    CloseHandle(holder);
    HANDLE again = Open(path, kRead, R | W | D);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST_F(FileSharing, ConcurrentExclusiveOpensLetExactlyOneIn) {
    for (int round = 0; round < 20; ++round) {
        HANDLE got[4];
        std::thread threads[4];
        for (int i = 0; i < 4; ++i)
            threads[i] = std::thread([&, i] { got[i] = Open(path, kBoth, 0); });
        int opened = 0;
        for (int i = 0; i < 4; ++i) {
            threads[i].join();
            if (got[i] != INVALID_HANDLE_VALUE)
                ++opened;
        }
        EXPECT_EQ(opened, 1) << round;
        for (HANDLE h : got)
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
    }
}

// Holds args[0] open with the share mode args[1], writes the marker file args[2]
// once it holds it, and stays until the release file args[3] appears.
W32_CHILD_ROLE(HoldFile) {
    HANDLE h = Open(args[0], kBoth, static_cast<DWORD>(std::stoul(args[1])));
    if (h == INVALID_HANDLE_VALUE)
        return 10;
    w32test::WriteHostFile(args[2], "held");
    if (!w32test::WaitUntil([&] { return access(args[3].c_str(), F_OK) == 0; }, 20000))
        return 11;
    CloseHandle(h);
    return 0;
}

class FileSharingAcrossProcesses : public FileSharing {
  protected:
    w32test::Child holder;
    std::string marker, release;

    void Hold(DWORD share) {
        marker = machine.Prefix() + "/held";
        release = machine.Prefix() + "/release";
        holder = w32test::StartChild(
            "HoldFile", {machine.HostPath("shared.log"), std::to_string(share), marker, release});
        ASSERT_TRUE(w32test::WaitUntil([&] { return access(marker.c_str(), F_OK) == 0; }));
    }
    void ExpectHeld() {
        EXPECT_FALSE(DeleteFileA(path.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileA(path.c_str(), "C:\\moved.log"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(Open(path, kWrite, R | W | D), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_TRUE(FileThere("shared.log"));
    }
    void ExpectFree() {
        HANDLE h = Open(path, kWrite, 0);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        CloseHandle(h);
        EXPECT_TRUE(MoveFileA(path.c_str(), "C:\\moved.log"));
        EXPECT_TRUE(DeleteFileA("C:\\moved.log"));
    }
};

TEST_F(FileSharingAcrossProcesses, AFileHeldByAnotherProcessIsProtectedUntilItCloses) {
    Hold(R);
    ExpectHeld();
    // Reading is shared, so a reader that shares the holder's access gets in.
    HANDLE reader = Open(path, kRead, R | W);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    w32test::WriteHostFile(release, "");
    EXPECT_EQ(holder.Wait(), 0);
    ExpectFree();
}

TEST_F(FileSharingAcrossProcesses, AKilledHolderLeavesNoClaimBehind) {
    Hold(R);
    ExpectHeld();
    holder.Kill(9);
    EXPECT_EQ(holder.Wait(), 128 + 9);
    ExpectFree();
}

TEST_F(FileSharingAcrossProcesses, AHolderThatSharesEverythingBlocksNothing) {
    Hold(R | W | D);
    HANDLE writer = Open(path, kWrite, R | W | D);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    EXPECT_TRUE(MoveFileA(path.c_str(), "C:\\moved.log"));
    EXPECT_TRUE(DeleteFileA("C:\\moved.log"));
    w32test::WriteHostFile(release, "");
    EXPECT_EQ(holder.Wait(), 0);
}

// A host shell that opens the file itself, as a JVM opens a jar, and sleeps; on the machine
// through W32_PREFIX in its environment, or off it without.
class NativeHolder {
  public:
    NativeHolder(const std::string& file, const std::string& marker, bool onMachine) {
        pid_ = fork();
        if (pid_ != 0)
            return;
        if (!onMachine)
            unsetenv("W32_PREFIX");
        execl("/bin/sh", "sh", "-c", "exec 3<\"$0\"; : >\"$1\"; exec sleep 600", file.c_str(),
              marker.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ~NativeHolder() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

TEST_F(FileSharing, AFileAProgramOfTheMachineOpenedItselfCannotBeMovedOrDeleted) {
    for (bool onMachine : {true, false}) {
        w32test::WriteHostFile(machine.HostPath("shared.log"), "content");
        const std::string marker = machine.Prefix() + "/held" + std::to_string(onMachine);
        {
            NativeHolder holder(machine.HostPath("shared.log"), marker, onMachine);
            ASSERT_TRUE(w32test::WaitUntil([&] { return access(marker.c_str(), F_OK) == 0; }));
            EXPECT_EQ(MoveFileA(path.c_str(), "C:\\moved.log"), !onMachine) << onMachine;
            if (onMachine) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
                EXPECT_FALSE(DeleteFileA(path.c_str()));
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
                EXPECT_TRUE(FileThere("shared.log"));
                // Opening it is another matter: the program's open denies no sharing.
                HANDLE reader = Open(path, kRead, R | W);
                EXPECT_NE(reader, INVALID_HANDLE_VALUE);
                CloseHandle(reader);
            } else {
                EXPECT_TRUE(DeleteFileA("C:\\moved.log")) << "a host process off the machine";
            }
        }
        if (onMachine) {
            EXPECT_TRUE(DeleteFileA(path.c_str())) << "free once the program has ended";
        }
    }
}

} // namespace
