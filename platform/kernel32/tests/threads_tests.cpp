// Threads: exit codes, ExitThread, waits on thread handles and the calling thread's own handle.
#include <windows.h>

#include "testmachine.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Gate {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD result = 0;
    DWORD seenId = 0;
};

DWORD WINAPI WaitForGateThenReturn(LPVOID raw) {
    Gate* gate = static_cast<Gate*>(raw);
    gate->seenId = GetCurrentThreadId();
    WaitForSingleObject(gate->release, INFINITE);
    return gate->result;
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadReturns) {
    for (DWORD result : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        Gate gate;
        gate.result = result;
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn, &gate, 0, &id);
        ASSERT_NE(thread, nullptr);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
        SetEvent(gate.release);
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, result);
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
        EXPECT_EQ(gate.seenId, id) << "lpThreadId is the id the thread sees";
        EXPECT_NE(id, GetCurrentThreadId());
        CloseHandle(thread);
        CloseHandle(gate.release);
    }
}

struct Unwound {
    std::atomic<bool>& flag;
    ~Unwound() { flag = true; }
};

std::atomic<bool> pastExitThread{false};
std::atomic<bool> destructorRan{false};

void LeaveFromDeepInside(DWORD code) {
    Unwound unwound{destructorRan};
    ExitThread(code);
    pastExitThread = true;
}

TEST(Threads, ExitThreadEndsTheThreadWithItsCodeAndUnwinds) {
    auto start = [](LPVOID) -> DWORD {
        LeaveFromDeepInside(7);
        return 99;
    };
    HANDLE thread = CreateThread(nullptr, 0, start, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_FALSE(pastExitThread);
    EXPECT_TRUE(destructorRan);
    CloseHandle(thread);
}

TEST(Threads, WaitOnARunningThreadTimesOutOnMachineTime) {
    w32test::TestMachine machine("clock = 100\n");
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitForGateThenReturn, &gate, 0, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_GE(elapsed.count(), 550);
    EXPECT_LT(elapsed.count(), 1000);
    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(gate.release);
}

TEST(Threads, ClosingTheHandleLeavesTheThreadRunning) {
    Gate gate;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Work {
        Gate* gate;
        HANDLE done;
    } work{&gate, done};
    HANDLE thread = CreateThread(
        nullptr, 64 * 1024,
        [](LPVOID raw) -> DWORD {
            auto* w = static_cast<Work*>(raw);
            WaitForSingleObject(w->gate->release, INFINITE);
            SetEvent(w->done);
            return 0;
        },
        &work, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
    CloseHandle(done);
    CloseHandle(gate.release);
}

TEST(Threads, PseudoHandlesOfTheCaller) {
    w32test::TestMachine machine("clock = 100\n");
    HANDLE self = GetCurrentThread();
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(self, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(self, 100), WAIT_TIMEOUT) << "a thread never sees itself end";
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 100), WAIT_TIMEOUT) << "nor a process";
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_NE(other, 0u);
}

TEST(Threads, RefusedRequests) {
    struct Case {
        LPTHREAD_START_ROUTINE start;
        DWORD flags;
        DWORD error;
    } cases[] = {
        {nullptr, 0, ERROR_INVALID_PARAMETER},
        {WaitForGateThenReturn, 0x4 /* CREATE_SUSPENDED */, ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(CreateThread(nullptr, 0, c.start, nullptr, c.flags, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD code = 0;
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(event, &code)) << "an event is no thread";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(event);
}

} // namespace
