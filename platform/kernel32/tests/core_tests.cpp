// Last error, system texts, string functions, version and clock of kernel32.
#include <windows.h>

#include "testmachine.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

TEST(LastError, IsPerThread) {
    SetLastError(5);
    DWORD other = 1;
    std::thread t([&] { other = GetLastError(); });
    t.join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(FormatMessage, SystemTextsEndWithFullStopAndCrLf) {
    for (DWORD code : {2u, 3u, 5u, 6u, 32u, 80u, 87u, 122u, 183u, 234u, 1060u, 1063u}) {
        char buf[512];
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0x0400, buf, sizeof buf,
                                 nullptr);
        ASSERT_GT(n, 3u) << code;
        EXPECT_EQ(n, std::strlen(buf));
        EXPECT_STREQ(buf + n - 3, ".\r\n") << code;
    }
}

TEST(FormatMessage, UnknownCodeAndSmallBufferFail) {
    char buf[512] = "untouched";
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1234, 0x0400, buf, 512, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), 317u);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0x0400, buf, 4, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Strings, LstrFunctions) {
    char buf[32];
    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrlenA("abc"), 3);
    EXPECT_EQ(lstrcmpA("abc", "abd"), -1);
    EXPECT_EQ(lstrcmpA("b", "a"), 1);
    EXPECT_EQ(lstrcmpiA("Platform", "pLATFORM"), 0);
    EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
    lstrcpyA(buf, "C:\\dir");
    lstrcatA(buf, "\\file");
    EXPECT_STREQ(buf, "C:\\dir\\file");
    lstrcpynA(buf, "abcdef", 4);
    EXPECT_STREQ(buf, "abc");
}

TEST(Strings, MulDivRoundsAndRejectsZeroAndOverflow) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {{10, 96, 72, 13}, {-10, 96, 72, -13},     {7, 1, 2, 4},     {-7, 1, 2, -4},
                 {5, 3, 0, -1},    {0x7FFFFFFF, 4, 2, -1}, {12, 96, 72, 16}, {9, -96, 72, -12}};
    for (const auto& k : cases)
        EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.expected) << k.a << "*" << k.b << "/" << k.c;
}

TEST(Strings, WsprintfSubset) {
    char out[1100];
    struct Case {
        std::string got, expected;
    };
    wsprintfA(out, "%d|%5d|%-4d|%05d|%u|%x|%X|%#x|%c|%s|%.2s|%%|%lu", -7, 42, 3, -12, 4000000000u,
              255, 255, 255, 'A', "text", "abc", 7u);
    EXPECT_STREQ(out, "-7|   42|3   |-0012|4000000000|ff|FF|0xff|A|text|ab|%|7");
    std::string longText(2000, 'x');
    EXPECT_EQ(wsprintfA(out, "%s", longText.c_str()), 1023);
}

TEST(Version, DefaultIsNtFiveOneAndFamiliesCanBeChosen) {
    struct Case {
        const char* config;
        DWORD platform, major, minor;
    } cases[] = {{"", 2, 5, 1},
                 {"version = 95\n", 1, 4, 0},
                 {"version = 98\n", 1, 4, 10},
                 {"version = me\n", 1, 4, 90},
                 {"version = nt4\n", 2, 4, 0},
                 {"version = 2000\n", 2, 5, 0}};
    for (const auto& k : cases) {
        w32test::TestMachine machine(k.config);
        OSVERSIONINFOA info;
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwPlatformId, k.platform) << k.config;
        EXPECT_EQ(info.dwMajorVersion, k.major) << k.config;
        EXPECT_EQ(info.dwMinorVersion, k.minor) << k.config;
    }
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = 148; // the 32-bit Windows size the product writes
    EXPECT_TRUE(GetVersionExA(&info));
    info.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&info));
}

TEST(Clock, FastMachineShrinksSleepsButNotTicks) {
    w32test::TestMachine machine("clock = 100\n");
    auto start = std::chrono::steady_clock::now();
    DWORD ticks = GetTickCount();
    Sleep(60000);
    DWORD elapsed = GetTickCount() - ticks;
    auto real = std::chrono::steady_clock::now() - start;
    EXPECT_LT(real, std::chrono::seconds(1));
    EXPECT_GE(elapsed, 60000u);
    EXPECT_LT(elapsed, 70000u);
}

TEST(Clock, PerformanceCounterKeepsTheMachineClock) {
    w32test::TestMachine machine("clock = 100\n");
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(5000);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    LONGLONG elapsedMs = (after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart;
    EXPECT_GE(elapsedMs, 5000);
    EXPECT_LT(elapsedMs, 6000);
}

TEST(Interlocked, ThreadsCountWithoutLosingAnIncrement) {
    LONG volatile counter = 0;
    const int threads = 4, rounds = 100000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(counter, threads * rounds);
    EXPECT_EQ(InterlockedDecrement(&counter), threads * rounds - 1);
    EXPECT_EQ(InterlockedExchange(&counter, 7), threads * rounds - 1);
    EXPECT_EQ(InterlockedExchangeAdd(&counter, 3), 7);
    EXPECT_EQ(InterlockedCompareExchange(&counter, 20, 9), 10); // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&counter, 20, 10), 10);
    EXPECT_EQ(counter, 20);
}

TEST(Memory, BlockMacrosOfTheNtHeaders) {
    char block[8] = "abcdefg";
    ZeroMemory(block + 1, 2);
    EXPECT_EQ(std::memcmp(block, "a\0\0defg", 8), 0);
    CopyMemory(block, "xyz", 3);
    MoveMemory(block + 1, block, 4);
    FillMemory(block + 6, 1, '!');
    EXPECT_EQ(std::memcmp(block, "xxyzdf!", 7), 0) << block;
}

TEST(Directories, WindowsDirectoryIsOnDriveC) {
    w32test::TestMachine machine;
    char buf[MAX_PATH];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    EXPECT_EQ(n, std::strlen(buf));
    EXPECT_STREQ(buf, "C:\\WINDOWS");
    EXPECT_EQ(GetWindowsDirectoryA(buf, 3), 11u); // too small: the size needed
}
