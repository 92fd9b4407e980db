// LoadLibraryA, GetProcAddress, FreeLibrary, GetModuleHandleA and GetModuleFileNameA:
// built-in system DLLs, DLLs a machine lacks, and host shared objects.
#include <shellapi.h>
#include <windows.h>

#include "host/machine.h"
#include "host/paths.h"
#include "testmachine.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

namespace {

const char kJvm[] = "/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so";

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string ModuleFileName(HMODULE module) {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

} // namespace

TEST(BuiltinModules, AreFoundByAnySpellingOfTheirName) {
    w32test::TestMachine m;
    struct Case {
        const char* asked;
        const char* canonical;
    } cases[] = {
        {"shell32.dll", "SHELL32.DLL"},
        {"Shell32", "SHELL32.DLL"},
        {"C:\\WINDOWS\\system32\\shell32.dll", "SHELL32.DLL"},
        {"c:/windows/SYSTEM32/SHELL32.DLL", "SHELL32.DLL"},
        {"ws2_32", "WS2_32.DLL"},
        {"Wsock32.Dll", "WSOCK32.DLL"},
        {"kernel32", "KERNEL32.DLL"},
        {"ADVAPI32.dll", "ADVAPI32.DLL"},
        {"psapi.dll", "PSAPI.DLL"},
        {"VDMDBG", "VDMDBG.DLL"},
        {"secur32.dll", "SECUR32.DLL"},
        {"security.dll", "SECURITY.DLL"},
    };
    for (const auto& c : cases) {
        HMODULE canonical = LoadLibraryA(c.canonical);
        ASSERT_NE(canonical, nullptr) << c.canonical;
        EXPECT_EQ(LoadLibraryA(c.asked), canonical) << c.asked;
        EXPECT_EQ(GetModuleHandleA(c.asked), canonical) << c.asked;
        EXPECT_TRUE(FreeLibrary(canonical));
    }
    EXPECT_NE(LoadLibraryA("WSOCK32.DLL"), LoadLibraryA("WS2_32.DLL"));
    EXPECT_NE(LoadLibraryA("SECUR32.DLL"), LoadLibraryA("SECURITY.DLL"));
    EXPECT_NE(LoadLibraryA("KERNEL32.DLL"), GetModuleHandleA(nullptr));
}

TEST(BuiltinModules, GiveTheirExportsByNameOnly) {
    w32test::TestMachine m;
    HMODULE shell = LoadLibraryA("SHELL32.DLL");
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")),
              reinterpret_cast<void*>(&ShellExecuteA));
    // KERNEL32 gives what a program could link, and a machine may lack one of them.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount")),
              reinterpret_cast<void*>(&GetTickCount));
    for (const char* name : {"GetVersionExA", "GetEnvironmentVariableA", "CreateEventA",
                             "WritePrivateProfileStringA", "FindResourceA", "lstrcmpiA"})
        EXPECT_NE(GetProcAddress(kernel, name), nullptr) << "KERNEL32.DLL!" << name;
    m.Configure("missing = KERNEL32.DLL!GetTickCount\n");
    EXPECT_EQ(GetProcAddress(kernel, "GetTickCount"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "Sleep"), nullptr);
    m.Configure("");
    for (const char* dll : {"WSOCK32.DLL", "WS2_32.DLL"}) {
        HMODULE sockets = LoadLibraryA(dll);
        for (const char* name : {"WSAStartup", "WSACleanup", "socket", "inet_addr", "htons",
                                 "connect", "closesocket", "bind", "gethostname", "gethostbyname"})
            EXPECT_NE(GetProcAddress(sockets, name), nullptr) << dll << "!" << name;
    }
    struct Missing {
        const char* dll;
        LPCSTR name;
    } missing[] = {
        {"SHELL32.DLL", "shellexecutea"}, // export names are case-sensitive
        {"SHELL32.DLL", "NoSuchFunction"},
        {"SHELL32.DLL", MAKEINTRESOURCEA(1)},
        {"PSAPI.DLL", "enumprocesses"},
    };
    for (const auto& c : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(LoadLibraryA(c.dll), c.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
}

TEST(BuiltinModules, CanBeMissingFromAMachine) {
    struct Case {
        const char* config;
        bool dllPresent;
        bool exportPresent;
    } cases[] = {
        {"", true, true},
        {"missing = SHELL32.DLL\n", false, false},
        {"missing = shell32.dll\n", false, false},
        {"missing = SHELL32.DLL!ShellExecuteA\n", true, false},
        {"missing = WSOCK32.DLL\nmissing = KERNEL32.DLL!ShellExecuteA\n", true, true},
    };
    for (const auto& c : cases) {
        w32test::TestMachine m(c.config);
        SetLastError(0);
        HMODULE shell = LoadLibraryA("shell32");
        EXPECT_EQ(shell != nullptr, c.dllPresent) << c.config;
        EXPECT_EQ(GetModuleHandleA("SHELL32.DLL") != nullptr, c.dllPresent) << c.config;
        if (!shell) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
            continue;
        }
        EXPECT_EQ(GetProcAddress(shell, "ShellExecuteA") != nullptr, c.exportPresent) << c.config;
        if (!c.exportPresent) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        }
    }
}

TEST(BuiltinModules, LiveInTheSystemDirectory) {
    w32test::TestMachine m;
    EXPECT_EQ(ModuleFileName(LoadLibraryA("Shell32")), "C:\\WINDOWS\\system32\\shell32.dll");
    m.Configure("version = 98\n");
    EXPECT_EQ(ModuleFileName(LoadLibraryA("WSOCK32")), "C:\\WINDOWS\\SYSTEM\\wsock32.dll");
}

TEST(HostModules, LoadByHostNameAndGiveTheirFunctions) {
    w32test::TestMachine m;
    HMODULE math = LoadLibraryA("libm.so.6");
    ASSERT_NE(math, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(
        reinterpret_cast<void (*)()>(GetProcAddress(math, "cos")));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(math, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(math, MAKEINTRESOURCEA(3)), nullptr);
    EXPECT_EQ(GetModuleHandleA("LIBM.SO.6"), math);
    EXPECT_TRUE(FreeLibrary(math));
}

TEST(HostModules, ThatCannotBeLoadedGiveTheWindowsErrors) {
    w32test::TestMachine m;
    host::MakeDirectories(m.HostPath("Apps"));
    w32test::WriteHostFile(m.HostPath("Apps\\broken.dll"), "MZ this is no shared object");
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"C:\\Nowhere\\none.dll", ERROR_MOD_NOT_FOUND},
        {"/nonexistent/libnothing.so", ERROR_MOD_NOT_FOUND},
        {"nothing-by-this-name.dll", ERROR_MOD_NOT_FOUND},
        {"", ERROR_MOD_NOT_FOUND},
        {"c:\\apps\\BROKEN.DLL", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(HostModules, TheJvmLoadsFromAWindowsPathOfTheMachine) {
    if (!Exists(kJvm))
        GTEST_SKIP() << "no JDK at " << kJvm;
    w32test::TestMachine m;
    // The machine holds the host library where the Windows program expects jvm.dll.
    host::MakeDirectories(m.HostPath("Java\\jre\\bin\\server"));
    ASSERT_EQ(symlink(kJvm, m.HostPath("Java\\jre\\bin\\server\\libjvm.so").c_str()), 0);
    HMODULE jvm = LoadLibraryA("c:\\JAVA\\JRE\\bin\\server\\jvm.dll");
    ASSERT_NE(jvm, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(jvm, "JNI_CreateJavaVM"), nullptr);
    EXPECT_EQ(ModuleFileName(jvm), "C:\\Java\\jre\\bin\\server\\libjvm.so");
    EXPECT_EQ(LoadLibraryA(kJvm), jvm); // the same object by its host path
    EXPECT_EQ(GetModuleHandleA("jvm.dll"), jvm);
    EXPECT_TRUE(FreeLibrary(jvm));
    EXPECT_TRUE(FreeLibrary(jvm));
}

TEST(HostModules, AreCountedAndUnloadedWithTheLastFree) {
    w32test::TestMachine m;
    const char* name = "libz.so.1";
    if (void* already = dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(already);
        GTEST_SKIP() << name << " is part of this process";
    }
    HMODULE first = LoadLibraryA(name);
    if (!first)
        GTEST_SKIP() << "no " << name << " on this host";
    EXPECT_EQ(LoadLibraryA(name), first);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "zlibVersion"), nullptr) << "one reference is left";
    EXPECT_EQ(GetModuleHandleA(name), first);
    EXPECT_TRUE(FreeLibrary(first));
    void* after = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(after, nullptr) << "the host object is unloaded";
    if (after)
        dlclose(after);
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA(name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetProcAddress(first, "zlibVersion"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// A DLL built from a module definition file: its entry point, and its exports by ordinal.
namespace fixture {

template <class Function> Function Export(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::vector<HINSTANCE> detached;
void NoteDetach(HINSTANCE instance) {
    detached.push_back(instance);
}

} // namespace fixture

TEST(HostDlls, AreAttachedOnceAndDetachedWithTheLastFree) {
    w32test::TestMachine m;
    HMODULE dll = LoadLibraryA(MODULE_FIXTURE);
    ASSERT_NE(dll, nullptr) << GetLastError();
    EXPECT_EQ(LoadLibraryA(MODULE_FIXTURE), dll);
    auto attaches = fixture::Export<int(WINAPI*)()>(dll, "FixtureAttaches");
    auto instance = fixture::Export<HINSTANCE(WINAPI*)()>(dll, "FixtureInstance");
    ASSERT_TRUE(attaches && instance);
    EXPECT_EQ(attaches(), 1) << "a second load attaches nothing";
    EXPECT_EQ(instance(), dll) << "the instance is the handle LoadLibraryA gives";
    fixture::detached.clear();
    fixture::Export<void(WINAPI*)(void (*)(HINSTANCE))>(dll,
                                                        "FixtureWatchDetach")(&fixture::NoteDetach);
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_TRUE(fixture::detached.empty()) << "one reference is left";
    EXPECT_TRUE(FreeLibrary(dll));
    EXPECT_EQ(fixture::detached, std::vector<HINSTANCE>{dll});
}

TEST(HostDlls, GiveTheExportsOfTheirDefinitionFileByNameAndOrdinal) {
    w32test::TestMachine m;
    HMODULE dll = LoadLibraryA(MODULE_FIXTURE);
    ASSERT_NE(dll, nullptr) << GetLastError();
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(1)), GetProcAddress(dll, "FixtureAttaches"));
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(7)), GetProcAddress(dll, "FixtureInstance"));
    EXPECT_NE(GetProcAddress(dll, "FixtureWatchDetach"), nullptr);
    const LPCSTR missing[] = {MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(0), "FixtureUnlisted",
                              "fixtureattaches"};
    for (LPCSTR name : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(dll, name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(dll));
}

TEST(HostDlls, ThatRefuseTheAttachAreNotLoaded) {
    w32test::TestMachine m;
    setenv("MODULE_FIXTURE_REFUSES", "1", 1);
    SetLastError(0);
    HMODULE dll = LoadLibraryA(MODULE_FIXTURE);
    unsetenv("MODULE_FIXTURE_REFUSES");
    EXPECT_EQ(dll, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    void* still = dlopen(MODULE_FIXTURE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the refused object is unloaded";
    if (still)
        dlclose(still);
    // Once it agrees it loads, as new.
    dll = LoadLibraryA(MODULE_FIXTURE);
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(fixture::Export<int(WINAPI*)()>(dll, "FixtureAttaches")(), 1);
    EXPECT_TRUE(FreeLibrary(dll));
}

TEST(MainProgram, HasAHandleAndItsWindowsFileName) {
    w32test::TestMachine m;
    HMODULE main = GetModuleHandleA(nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), main);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    ASSERT_GT(n, 0);
    const std::string expected = host::ToWindowsPath(std::string(exe, static_cast<size_t>(n)));
    EXPECT_EQ(ModuleFileName(nullptr), expected);
    EXPECT_EQ(ModuleFileName(main), expected);
    EXPECT_TRUE(FreeLibrary(main));
    EXPECT_EQ(GetModuleHandleA(nullptr), main);
}

TEST(MainProgram, FileNameIsCutToASmallBuffer) {
    w32test::TestMachine m;
    char small[6];
    std::memset(small, 'x', sizeof small);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(LoadLibraryA("SHELL32.DLL"), small, sizeof small), sizeof small);
    EXPECT_STREQ(small, "C:\\WI");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), small, sizeof small), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}
