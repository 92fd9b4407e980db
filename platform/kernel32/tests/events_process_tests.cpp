// Named events between processes: wake-ups, killed holders and waiters, inherited descriptors.
#include <windows.h>

#include "events_guard.h"
#include "handles.h"
#include "host/machine.h"
#include "testmachine.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Every wait of a child is bounded, so that no child outlives a failed test for long.
constexpr DWORD kChildPatienceMs = 20000;

bool Exists(const std::string& name) {
    HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (h)
        CloseHandle(h);
    return h != nullptr;
}

bool SetByName(const std::string& name) {
    HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    BOOL set = h && SetEvent(h);
    if (h)
        CloseHandle(h);
    return set;
}

// Creates the event args[0] and waits for it; once woken, leaves it signalled,
// sets the event args[1] and stays until killed.
W32_CHILD_ROLE(CreateAndWait) {
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, args.at(0).c_str());
    if (!h || GetLastError() != 0)
        return 2;
    if (WaitForSingleObject(h, kChildPatienceMs) != WAIT_OBJECT_0)
        return 3;
    SetEvent(h);
    if (!SetByName(args.at(1)))
        return 4;
    Sleep(kChildPatienceMs);
    return 0;
}

// Sees that the event args[0] exists and sets it.
W32_CHILD_ROLE(SetExisting) {
    return SetByName(args.at(0)) ? 0 : 2;
}

// Waits on the existing event args[0], after setting the event args[1] to say that it waits.
W32_CHILD_ROLE(WaitExisting) {
    HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, args.at(0).c_str());
    if (!h || !SetByName(args.at(1)))
        return 2;
    return WaitForSingleObject(h, kChildPatienceMs) == WAIT_OBJECT_0 ? 0 : 3;
}

W32_CHILD_ROLE(Linger) {
    Sleep(kChildPatienceMs);
    return 0;
}

// Creates "Race" when "Start" is set, says so with "Created-<args[0]>", and
// holds it until "Release" is set: 1 when it made the event, 2 when it found it.
W32_CHILD_ROLE(CreateRacer) {
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, "Start");
    if (!start || WaitForSingleObject(start, kChildPatienceMs) != WAIT_OBJECT_0)
        return 3;
    HANDLE race = CreateEventA(nullptr, FALSE, FALSE, "Race");
    DWORD error = GetLastError();
    HANDLE said = CreateEventA(nullptr, FALSE, FALSE, ("Created-" + args.at(0)).c_str());
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, "Release");
    if (!race || !said || !release ||
        WaitForSingleObject(release, kChildPatienceMs) != WAIT_OBJECT_0)
        return 4;
    return error == 0 ? 1 : error == ERROR_ALREADY_EXISTS ? 2 : 5;
}

// Takes the lock of the machine's event directory, says so in the host file
// args[0] (an event would need the lock) and keeps it until killed.
W32_CHILD_ROLE(DieHoldingTheDirectoryLock) {
    k32::EventDirectoryLock lock(host::MachinePath("objects/events"));
    if (lock.Error())
        return 2;
    w32test::WriteHostFile(args.at(0), "locked");
    Sleep(kChildPatienceMs);
    return 0;
}

// Creates or opens "Churn" and closes it again, over and over; 2 when a handle
// ever holds a file that no longer carries the name (an event nobody else can reach).
W32_CHILD_ROLE(Churn) {
    const std::string path = host::MachinePath("objects/events/Churn");
    for (int i = 0; i < 400; ++i) {
        HANDLE h = i % 2 ? OpenEventA(SYNCHRONIZE, FALSE, "Churn")
                         : CreateEventA(nullptr, FALSE, FALSE, "Churn");
        if (!h && i % 2 == 0)
            return 3;
        if (!h)
            continue; // opened after the last close: gone, as it should be
        struct stat held, named;
        fstat(k32::LookupHandle(h)->HostDescriptor(), &held);
        if (stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino)
            return 2;
        CloseHandle(h);
    }
    return 0;
}

TEST(NamedEventsAcrossProcesses, SetInOneWakesAWaitInAnotherAndKillRemovesTheName) {
    w32test::TestMachine machine;
    HANDLE woke = CreateEventA(nullptr, TRUE, FALSE, "Woke");
    w32test::Child first = w32test::StartChild("CreateAndWait", {"Shutdown", "Woke"});
    ASSERT_TRUE(w32test::WaitUntil([] { return Exists("Shutdown"); }));
    EXPECT_EQ(WaitForSingleObject(woke, 200), WAIT_TIMEOUT) << "woke before anyone set it";

    EXPECT_EQ(w32test::RunChild("SetExisting", {"Shutdown"}), 0);
    EXPECT_EQ(WaitForSingleObject(woke, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(Exists("Shutdown")) << "the first process still holds it";

    first.Kill(9);
    EXPECT_EQ(first.Wait(), 128 + 9);
    SetLastError(0);
    EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Shutdown"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(w32test::RunChild("SetExisting", {"Shutdown"}), 0);

    SetLastError(1234);
    HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "Shutdown");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT) << "the dead holder left it signalled";
    CloseHandle(fresh);
    CloseHandle(woke);
}

// Starts a WaitExisting child on "Contended" and returns once it is about to wait.
w32test::Child StartWaiter(HANDLE ready) {
    w32test::Child child = w32test::StartChild("WaitExisting", {"Contended", "Ready"});
    EXPECT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // into the wait itself
    return child;
}

TEST(NamedEventsAcrossProcesses, WaiterKilledWhileWaitingWedgesNothing) {
    w32test::TestMachine machine;
    HANDLE contended = CreateEventA(nullptr, FALSE, FALSE, "Contended");
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, "Ready");
    for (int i = 0; i < 3; ++i) {
        w32test::Child victim = StartWaiter(ready);
        victim.Kill(9);
        EXPECT_EQ(victim.Wait(), 128 + 9);
    }
    w32test::Child survivor = StartWaiter(ready);
    ASSERT_TRUE(SetEvent(contended));
    EXPECT_EQ(survivor.Wait(), 0);
    EXPECT_EQ(WaitForSingleObject(contended, 0), WAIT_TIMEOUT) << "the survivor took the signal";
    ASSERT_TRUE(SetEvent(contended));
    EXPECT_EQ(WaitForSingleObject(contended, 0), WAIT_OBJECT_0);
    CloseHandle(ready);
    CloseHandle(contended);
}

// A setter killed between its change of the shared word and its wake-up call:
// the word is written behind the waiters' backs, with no wake-up at all.
TEST(NamedEventsAcrossProcesses, SetWhoseWakeUpNeverCameIsStillSeen) {
    w32test::TestMachine machine;
    HANDLE contended = CreateEventA(nullptr, FALSE, FALSE, "Contended");
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, "Ready");
    w32test::Child waiter = StartWaiter(ready);
    const uint32_t setOnce = 3; // one Set counted, signalled
    ASSERT_EQ(pwrite(k32::LookupHandle(contended)->HostDescriptor(), &setOnce, sizeof setOnce, 4),
              static_cast<ssize_t>(sizeof setOnce));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waiter.Wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    CloseHandle(ready);
    CloseHandle(contended);
}

TEST(NamedEventsAcrossProcesses, InheritedDescriptorKeepsTheEventAlive) {
    w32test::TestMachine machine;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateEventA(&inherit, TRUE, FALSE, "Inherited");
    ASSERT_NE(h, nullptr);
    int fd = k32::LookupHandle(h)->HostDescriptor();
    ASSERT_GE(fd, 0);
    // What process creation does with an inheritable handle's descriptor.
    fcntl(fd, F_SETFD, 0);
    w32test::Child child = w32test::StartChild("Linger");
    fcntl(fd, F_SETFD, FD_CLOEXEC);

    ASSERT_TRUE(SetEvent(h));
    ASSERT_TRUE(CloseHandle(h));
    HANDLE again = OpenEventA(SYNCHRONIZE, FALSE, "Inherited");
    ASSERT_NE(again, nullptr) << "the child's copy of the descriptor holds it";
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0) << "the same event, still set";
    CloseHandle(again);
    EXPECT_TRUE(Exists("Inherited"));

    child.Kill(9);
    child.Wait();
    EXPECT_FALSE(Exists("Inherited"));
    SetLastError(1234);
    HANDLE fresh = CreateEventA(nullptr, TRUE, FALSE, "Inherited");
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

TEST(NamedEventsAcrossProcesses, OneOfManyRacingCreatorsMakesTheEvent) {
    w32test::TestMachine machine;
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, "Start");
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "Release");
    const int racers = 6;
    std::vector<w32test::Child> children;
    for (int i = 0; i < racers; ++i)
        children.push_back(w32test::StartChild("CreateRacer", {std::to_string(i)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // let them reach the start
    SetEvent(start);
    EXPECT_TRUE(w32test::WaitUntil([&] {
        for (int i = 0; i < racers; ++i)
            if (!Exists("Created-" + std::to_string(i)))
                return false;
        return true;
    }));
    SetEvent(release);
    int creators = 0, finders = 0;
    for (auto& child : children) {
        int code = child.Wait();
        creators += code == 1;
        finders += code == 2;
    }
    EXPECT_EQ(creators, 1);
    EXPECT_EQ(finders, racers - 1);
    EXPECT_FALSE(Exists("Race")) << "every holder has gone";
    CloseHandle(start);
    CloseHandle(release);
}

TEST(NamedEventsAcrossProcesses, ProcessKilledHoldingTheDirectoryLockHandsItOn) {
    w32test::TestMachine machine;
    HANDLE kept = CreateEventA(nullptr, TRUE, TRUE, "Kept");
    const std::string said = machine.Prefix() + "/locked";
    w32test::Child child = w32test::StartChild("DieHoldingTheDirectoryLock", {said});
    ASSERT_TRUE(w32test::WaitUntil([&] { return !w32test::ReadHostFile(said).empty(); }));
    child.Kill(9);
    EXPECT_EQ(child.Wait(), 128 + 9);

    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done] {
        HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, "Kept");
        HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, "AfterTheDeath");
        *done = h && fresh && WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
        CloseHandle(h);
        CloseHandle(fresh);
    }).detach();
    EXPECT_TRUE(w32test::WaitUntil([done] { return done->load(); }, 10000));
    CloseHandle(kept);
}

TEST(NamedEventsAcrossProcesses, CreatesAndLastClosesRacingKeepOneEventPerName) {
    w32test::TestMachine machine;
    std::vector<w32test::Child> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(w32test::StartChild("Churn"));
    for (auto& child : children)
        EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(Exists("Churn"));
}

} // namespace
