// Events inside one process: reset modes, waits and timeouts, names and their errors.
#include <windows.h>

#include "handles.h"
#include "host/faults.h"
#include "testmachine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Every behaviour of an event holds for unnamed and for named ones alike.
class EventKinds : public ::testing::TestWithParam<const char*> {
  protected:
    HANDLE Create(BOOL manualReset, BOOL initialState) {
        HANDLE h = CreateEventA(nullptr, manualReset, initialState, GetParam());
        EXPECT_NE(h, nullptr);
        return h;
    }
    w32test::TestMachine machine_;
};

INSTANTIATE_TEST_SUITE_P(Unnamed, EventKinds, ::testing::Values(static_cast<const char*>(nullptr)));
INSTANTIATE_TEST_SUITE_P(Named, EventKinds, ::testing::Values("KindsEvent"));

TEST_P(EventKinds, ResetModesAndInitialStates) {
    struct Case {
        BOOL manualReset, initialState;
        DWORD firstWait, secondWait;     // two waits of 0 ms right after creation
        DWORD afterSet, afterSecondWait; // SetEvent, then two more waits
    } cases[] = {
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "manual " << c.manualReset << " initial " << c.initialState);
        HANDLE h = Create(c.manualReset, c.initialState);
        EXPECT_EQ(WaitForSingleObject(h, 0), c.firstWait);
        EXPECT_EQ(WaitForSingleObject(h, 0), c.secondWait);
        ASSERT_TRUE(SetEvent(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), c.afterSet);
        EXPECT_EQ(WaitForSingleObject(h, 0), c.afterSecondWait);
        ASSERT_TRUE(ResetEvent(h));
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(h));
    }
}

// Starts `count` threads that wait without limit on the event and count their wake-ups.
std::vector<std::thread> StartWaiters(HANDLE h, int count, std::atomic<int>& woken) {
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back([h, &woken] {
            if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        });
    return waiters;
}

TEST_P(EventKinds, AutoResetReleasesOneWaiterPerSet) {
    HANDLE h = Create(FALSE, FALSE);
    std::atomic<int> woken{0};
    auto waiters = StartWaiters(h, 3, woken);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let them all block
    for (int set = 1; set <= 3; ++set) {
        ASSERT_TRUE(SetEvent(h));
        EXPECT_TRUE(w32test::WaitUntil([&] { return woken == set; }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(woken, set) << "one SetEvent released more than one waiter";
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "the last release did not reset it";
    CloseHandle(h);
}

TEST_P(EventKinds, ManualResetReleasesEveryWaiterEvenWhenResetAtOnce) {
    HANDLE h = Create(TRUE, FALSE);
    std::atomic<int> woken{0};
    auto waiters = StartWaiters(h, 3, woken);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(SetEvent(h));
    ASSERT_TRUE(ResetEvent(h));
    EXPECT_TRUE(w32test::WaitUntil([&] { return woken == 3; }, 5000));
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    CloseHandle(h);
}

TEST_P(EventKinds, TimeoutsRunOnMachineTime) {
    machine_.Configure("clock = 100\n");
    HANDLE h = Create(FALSE, FALSE);
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_TIMEOUT);
    long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 550); // 60 s of a clock a hundred times fast
    EXPECT_LT(elapsed, 1000);

    std::thread setter([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SetEvent(h);
    });
    start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
    EXPECT_LT(MillisecondsSince(start), 500);
    setter.join();
    CloseHandle(h);
}

TEST_P(EventKinds, SetAndResetOfAnotherKindOfHandleFail) {
    HANDLE thread = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (HANDLE wrong : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x7ff0), thread}) {
        SetLastError(0);
        EXPECT_FALSE(SetEvent(wrong));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(ResetEvent(wrong));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    HANDLE h = Create(FALSE, FALSE);
    CloseHandle(h);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << "a closed handle";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_P(EventKinds, CloseWhileAnotherThreadWaitsKeepsTheWaitWorking) {
    machine_.Configure("clock = 100\n");
    HANDLE h = Create(FALSE, FALSE);
    HANDLE other = GetParam() ? OpenEventA(EVENT_ALL_ACCESS, FALSE, GetParam()) : nullptr;
    DWORD result = 1;
    std::thread waiter([&] { result = WaitForSingleObject(h, 60000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(CloseHandle(h));
    if (other) {
        EXPECT_TRUE(SetEvent(other)) << "the named event lives on in the other handle";
    }
    waiter.join();
    EXPECT_EQ(result, other ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    if (other)
        CloseHandle(other);
}

TEST(Events, InheritableHandlesFollowTheSecurityAttributes) {
    w32test::TestMachine machine;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    SECURITY_ATTRIBUTES keep{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE a = CreateEventA(&inherit, FALSE, FALSE, "InheritEvent");
    HANDLE b = CreateEventA(&keep, FALSE, FALSE, "InheritEvent");
    HANDLE c = OpenEventA(SYNCHRONIZE, TRUE, "InheritEvent");
    HANDLE d = CreateEventA(&inherit, FALSE, FALSE, nullptr);
    EXPECT_TRUE(k32::IsInheritable(a));
    EXPECT_FALSE(k32::IsInheritable(b));
    EXPECT_TRUE(k32::IsInheritable(c));
    EXPECT_TRUE(k32::IsInheritable(d));
    EXPECT_GE(k32::LookupHandle(a)->HostDescriptor(), 0) << "a named event is a host descriptor";
    EXPECT_NE(k32::LookupHandle(a)->HostDescriptor(), k32::LookupHandle(c)->HostDescriptor());
    for (HANDLE h : {a, b, c, d})
        CloseHandle(h);
}

TEST(NamedEvents, CreateOfAnExistingNameOpensItAndIgnoresTheFlags) {
    w32test::TestMachine machine;
    SetLastError(1234);
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, "SharedName");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE second = CreateEventA(nullptr, TRUE, TRUE, "SharedName");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT)
        << "initial state taken from the second call";
    ASSERT_TRUE(SetEvent(second));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT) << "the event must stay auto-reset";
    CloseHandle(first);
    SetLastError(0);
    HANDLE third = CreateEventA(nullptr, FALSE, FALSE, "SharedName");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "second still holds it";
    CloseHandle(second);
    CloseHandle(third);
}

TEST(NamedEvents, NameVanishesWithItsLastHandle) {
    w32test::TestMachine machine;
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Passing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "never created";

    HANDLE created = CreateEventA(nullptr, TRUE, TRUE, "Passing");
    std::vector<HANDLE> opened;
    for (DWORD access : {static_cast<DWORD>(EVENT_ALL_ACCESS), static_cast<DWORD>(SYNCHRONIZE),
                         static_cast<DWORD>(EVENT_MODIFY_STATE)}) {
        HANDLE h = OpenEventA(access, FALSE, "Passing");
        EXPECT_NE(h, nullptr) << access;
        EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "the same, signalled event";
        opened.push_back(h);
    }
    CloseHandle(created);
    for (HANDLE h : opened) {
        HANDLE probe = OpenEventA(SYNCHRONIZE, FALSE, "Passing");
        EXPECT_NE(probe, nullptr) << "a handle still holds it";
        CloseHandle(probe);
        CloseHandle(h);
    }
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Passing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    SetLastError(1234);
    HANDLE again = CreateEventA(nullptr, FALSE, FALSE, "Passing");
    EXPECT_EQ(GetLastError(), 0u) << "a fresh event";
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
    CloseHandle(again);
}

// The host calls behind a named event's creation fail as the host reports, and a creation that
// failed leaves no event behind. Rows run in order: the first maps the machine's guard page.
TEST(NamedEvents, InjectedHostFailuresBecomeWindowsErrors) {
    w32test::TestMachine machine;
    struct Case {
        host::HostCall call;
        int err;
        DWORD error;
    } cases[] = {{host::HostCall::Mmap, ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
                 {host::HostCall::Pwrite, ENOSPC, ERROR_DISK_FULL}};
    for (const auto& c : cases) {
        host::InjectFault(c.call, c.err);
        EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Faulted"), nullptr) << c.err;
        EXPECT_EQ(GetLastError(), c.error) << c.err;
        host::ClearFaults();
        EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Faulted"), nullptr) << c.err;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.err;
    }
    HANDLE event = CreateEventA(nullptr, TRUE, TRUE, "Faulted");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

// How names map to events: which two names are the same event, and which are refused.
TEST(NamedEvents, Names) {
    w32test::TestMachine machine;
    const std::string longest(MAX_PATH, 'n');
    const std::string escapedLong(MAX_PATH - 1, '.'); // escapes to three times its length
    struct Case {
        std::string created, opened;
        DWORD openError; // 0: the open finds the created event
    } cases[] = {
        {"Plain", "Plain", 0},
        {"Plain", "plain", ERROR_FILE_NOT_FOUND},
        {"Plain", "Global\\Plain", 0},
        {"Local\\Plain", "Global\\Plain", 0},
        {"Global\\Plain", "Plain", 0},
        {"with space.and%percent", "with space.and%percent", 0},
        {"with space.and%percent", "with space.and%25percent", ERROR_FILE_NOT_FOUND},
        {"with space.and%percent", "with%20space.and%percent", ERROR_FILE_NOT_FOUND},
        {longest, longest, 0},
        {escapedLong + ".", escapedLong + ".", 0},
        {escapedLong + ".", escapedLong + "!", ERROR_FILE_NOT_FOUND},
        {"\xe4\xf6\xfc", "\xe4\xf6\xfc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created + " / " + c.opened);
        HANDLE created = CreateEventA(nullptr, TRUE, TRUE, c.created.c_str());
        ASSERT_NE(created, nullptr) << GetLastError();
        SetLastError(0);
        HANDLE opened = OpenEventA(SYNCHRONIZE, FALSE, c.opened.c_str());
        EXPECT_EQ(opened != nullptr, c.openError == 0);
        EXPECT_EQ(GetLastError(), c.openError);
        if (opened)
            CloseHandle(opened);
        CloseHandle(created);
    }
}

TEST(NamedEvents, RefusedNames) {
    w32test::TestMachine machine;
    struct Case {
        std::string name;
        DWORD error;
    } cases[] = {
        {std::string(MAX_PATH + 1, 'n'), ERROR_FILENAME_EXCED_RANGE},
        {"Global\\" + std::string(MAX_PATH - 6, 'n'), ERROR_FILENAME_EXCED_RANGE},
        {"willy\\wonka", ERROR_PATH_NOT_FOUND},
        {"Global\\Local\\x", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        SetLastError(0);
        EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(NamedEvents, EmptyNameMakesAnUnnamedEvent) {
    w32test::TestMachine machine;
    HANDLE a = CreateEventA(nullptr, FALSE, FALSE, "");
    HANDLE b = CreateEventA(nullptr, FALSE, FALSE, "");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(k32::LookupHandle(a)->HostDescriptor(), -1);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT) << "two separate events";
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
}

// WaitForSingleObject hands the timeout to the object, whatever kind it is.
class CountingObject : public k32::KernelObject {
  public:
    DWORD Wait(DWORD timeoutMs) override {
        lastTimeout = timeoutMs;
        return WAIT_ABANDONED;
    }
    DWORD lastTimeout = 0;
};

TEST(WaitForSingleObject, DispatchesToTheObject) {
    auto object = std::make_shared<CountingObject>();
    HANDLE h = k32::InsertHandle(object);
    EXPECT_EQ(WaitForSingleObject(h, 1234), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_EQ(object->lastTimeout, 1234u);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_EQ(object->lastTimeout, INFINITE);
    CloseHandle(h);

    h = k32::InsertHandle(std::make_shared<k32::KernelObject>());
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << "an object that cannot be waited on";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(h);
}

} // namespace
