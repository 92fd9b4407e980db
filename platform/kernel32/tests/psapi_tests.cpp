// PSAPI and VDMDBG: process ids, the program's module and its name, and which machine has them.
#include <windows.h>
#include <psapi.h>
#include <vdmdbg.h>

#include "processlist_children.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using listtest::Walk;

std::set<DWORD> WalkIds() {
    std::set<DWORD> ids;
    for (const auto& entry : Walk())
        ids.insert(entry.th32ProcessID);
    return ids;
}

std::string BaseName(HANDLE process, HMODULE module, DWORD size = MAX_PATH) {
    char name[MAX_PATH] = "";
    DWORD length = GetModuleBaseNameA(process, module, name, size);
    return length == 0 ? "<error " + std::to_string(GetLastError()) + ">" : std::string(name);
}

constexpr DWORD kModuleAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

} // namespace

TEST(Psapi, EnumProcessesGivesTheIdsOfTheWalk) {
    w32test::TestMachine machine;
    listtest::Probe a(machine, "a"), b(machine, "b");
    ASSERT_TRUE(a.Started() && b.Started());
    DWORD ids[1024];
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcesses(ids, sizeof ids, &bytes));
    ASSERT_EQ(bytes % sizeof(DWORD), 0u);
    std::vector<DWORD> listed(ids, ids + bytes / sizeof(DWORD));
    EXPECT_EQ(std::set<DWORD>(listed.begin(), listed.end()), WalkIds());
    EXPECT_LT(std::find(listed.begin(), listed.end(), a.Id()),
              std::find(listed.begin(), listed.end(), b.Id()));
}

// The caller learns of a list cut short only by a full buffer: the count equals its size.
TEST(Psapi, ShortBufferHoldsTheFirstIdsAndReadsFull) {
    w32test::TestMachine machine;
    listtest::Probe a(machine, "a"), b(machine, "b"), c(machine, "c");
    DWORD all[1024];
    DWORD allBytes = 0;
    ASSERT_TRUE(EnumProcesses(all, sizeof all, &allBytes));
    ASSERT_GE(allBytes, 4 * sizeof(DWORD)); // ourselves and three probes
    DWORD some[2] = {0, 0};
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcesses(some, sizeof some, &bytes));
    EXPECT_EQ(bytes, sizeof some);
    EXPECT_EQ(some[0], all[0]);
    EXPECT_EQ(some[1], all[1]);
    ASSERT_TRUE(EnumProcesses(some, 0, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(EnumProcesses(some, sizeof some, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
}

TEST(Psapi, TheFirstModuleIsTheProgramWithItsFileName) {
    w32test::TestMachine machine;
    listtest::Probe probe(machine, "ServiceProbe");
    ASSERT_TRUE(probe.Started());
    HANDLE process = OpenProcess(kModuleAccess, FALSE, probe.Id());
    ASSERT_NE(process, nullptr) << GetLastError();
    HMODULE module = nullptr;
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(process, &module, sizeof module, &needed));
    EXPECT_EQ(needed, sizeof(HMODULE));
    EXPECT_NE(module, nullptr);
    EXPECT_EQ(BaseName(process, module), "ServiceProbe.exe");
    EXPECT_EQ(BaseName(process, nullptr), "ServiceProbe.exe");
    EXPECT_EQ(BaseName(process, module, 8), "Service") << "cut to the buffer, terminated";
    EXPECT_EQ(GetModuleBaseNameA(process, module, nullptr, 0), 0u);
    EXPECT_EQ(BaseName(process, reinterpret_cast<HMODULE>(0x7000000)), "<error 6>");

    ASSERT_TRUE(EnumProcessModules(process, nullptr, 0, &needed)) << "asks only the room";
    EXPECT_EQ(needed, sizeof(HMODULE));
    CloseHandle(process);

    HMODULE own = nullptr;
    ASSERT_TRUE(EnumProcessModules(GetCurrentProcess(), &own, sizeof own, &needed));
    EXPECT_EQ(own, GetModuleHandleA(nullptr));
    std::string self = proctest::SelfPath();
    EXPECT_EQ(BaseName(GetCurrentProcess(), own), self.substr(self.find_last_of('/') + 1) + ".exe");
    EXPECT_STRCASEEQ(BaseName(GetCurrentProcess(), GetModuleHandleA("KERNEL32.DLL")).c_str(),
                     "kernel32.dll");
}

TEST(Psapi, ModulesNeedQueryAndReadAccessAndARunningProcess) {
    w32test::TestMachine machine;
    listtest::Probe probe(machine, "probe");
    HMODULE module;
    DWORD needed;
    for (DWORD access : {static_cast<DWORD>(PROCESS_QUERY_INFORMATION),
                         static_cast<DWORD>(PROCESS_VM_READ | SYNCHRONIZE)}) {
        HANDLE process = OpenProcess(access, FALSE, probe.Id());
        ASSERT_NE(process, nullptr);
        EXPECT_FALSE(EnumProcessModules(process, &module, sizeof module, &needed)) << access;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << access;
        CloseHandle(process);
    }
    HANDLE process =
        OpenProcess(kModuleAccess | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, probe.Id());
    ASSERT_TRUE(TerminateProcess(process, 0));
    ASSERT_EQ(WaitForSingleObject(process, proctest::kPatienceMs), WAIT_OBJECT_0);
    EXPECT_FALSE(EnumProcessModules(process, &module, sizeof module, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
    EXPECT_EQ(BaseName(process, nullptr), "<error 299>");
    CloseHandle(process);
}

// PSAPI and VDMDBG come with the NT family; a machine may lack PSAPI (NT 4.0 did not install it).
TEST(Psapi, LibrariesOfEachMachine) {
    w32test::TestMachine machine;
    struct Case {
        const char* config;
        bool psapi, vdmdbg;
    } cases[] = {
        {"version = xp\n", true, true},   {"version = 2000\n", true, true},
        {"version = nt4\n", true, true},  {"version = nt4\nmissing = PSAPI.DLL\n", false, true},
        {"version = 98\n", false, false}, {"version = me\n", false, false},
    };
    for (const Case& c : cases) {
        machine.Configure(c.config);
        HMODULE psapi = LoadLibraryA("PSAPI.DLL");
        EXPECT_EQ(psapi != nullptr, c.psapi) << c.config;
        if (psapi) {
            for (const char* name : {"EnumProcesses", "EnumProcessModules", "GetModuleBaseNameA"})
                EXPECT_NE(GetProcAddress(psapi, name), nullptr) << c.config << name;
            FreeLibrary(psapi);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << c.config;
        }
        HMODULE vdmdbg = LoadLibraryA("VDMDBG.DLL");
        EXPECT_EQ(vdmdbg != nullptr, c.vdmdbg) << c.config;
        if (vdmdbg) {
            EXPECT_EQ(GetProcAddress(vdmdbg, "VDMEnumTaskWOWEx"),
                      reinterpret_cast<FARPROC>(&VDMEnumTaskWOWEx));
            FreeLibrary(vdmdbg);
        }
    }
}

namespace {

BOOL WINAPI CountTask(DWORD, WORD, WORD, PSZ, PSZ, LPARAM counted) {
    ++*reinterpret_cast<int*>(counted);
    return FALSE;
}

} // namespace

TEST(Vdmdbg, NoProcessOfTheMachineRunsSixteenBitTasks) {
    w32test::TestMachine machine;
    listtest::Probe probe(machine, "NTVDM");
    int counted = 0;
    for (DWORD id : {GetCurrentProcessId(), probe.Id(), 0u})
        EXPECT_EQ(VDMEnumTaskWOWEx(id, CountTask, reinterpret_cast<LPARAM>(&counted)), 0) << id;
    EXPECT_EQ(counted, 0);
}
