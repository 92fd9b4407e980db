// GetStdHandle and SetStdHandle: a file made the process's standard output and error.
#include <windows.h>

#include "testmachine.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

bool Write(HANDLE h, const std::string& text) {
    DWORD n = 0;
    return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) &&
           n == text.size();
}

// As the server launcher does: the log becomes standard output and error, and
// everything the process and its runtimes print lands in it, in order.
W32_CHILD_ROLE(RedirectToLog) {
    std::printf("before\n"); // buffered for the old output; must not reach the log
    HANDLE log = CreateFileA(args[0].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 10;
    if (!SetStdHandle(STD_OUTPUT_HANDLE, log) || !SetStdHandle(STD_ERROR_HANDLE, log))
        return 11;
    if (GetStdHandle(STD_OUTPUT_HANDLE) != log || GetStdHandle(STD_ERROR_HANDLE) != log)
        return 12;
    std::printf("printf\n");
    std::fflush(stdout);
    std::cout << "cout" << std::endl;
    std::fprintf(stderr, "stderr\n");
    const char raw[] = "descriptor 1\n"; // how a JVM in the process writes System.out
    if (write(1, raw, sizeof raw - 1) != static_cast<ssize_t>(sizeof raw - 1))
        return 13;
    if (!Write(GetStdHandle(STD_OUTPUT_HANDLE), "WriteFile\n"))
        return 14;
    std::fflush(nullptr);
    if (std::system("echo child process") != 0) // programs it starts inherit the streams
        return 15;
    CloseHandle(log);
    std::printf("after close\n"); // the streams stay the file's
    return 0;
}

TEST(StdHandles, SetStdHandleMakesTheFileTheProcessOutput) {
    w32test::TestMachine machine;
    const std::string log = machine.HostPath("server.log");
    ASSERT_EQ(w32test::RunChild("RedirectToLog", {log}), 0);
    EXPECT_EQ(w32test::ReadHostFile(log),
              "printf\ncout\nstderr\ndescriptor 1\nWriteFile\nchild process\nafter close\n");
}

// Standard output is a pipe given by the parent; GetStdHandle's handle writes into it.
W32_CHILD_ROLE(WriteStdOut) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return 10;
    if (GetStdHandle(STD_OUTPUT_HANDLE) != out) // the same handle every time
        return 11;
    return Write(out, "through the handle") ? 0 : 12;
}

TEST(StdHandles, GetStdHandleAnswersTheInheritedStreams) {
    w32test::TestMachine machine;
    const std::string file = machine.HostPath("out.txt");
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int saved = dup(1);
    dup2(fd, 1);
    w32test::Child child = w32test::StartChild("WriteStdOut");
    dup2(saved, 1);
    close(saved);
    close(fd);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(w32test::ReadHostFile(file), "through the handle");
}

TEST(StdHandles, UnknownSlotsAreRefused) {
    EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-13)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SetStdHandle(5, GetStdHandle(STD_OUTPUT_HANDLE)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
