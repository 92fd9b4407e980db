// The library as the installer host meets it: its four exports by name and ordinal, the host
// operations table, and the start-up check of EntryPoint1 on both families.
#include "host_table.h"
#include "installer_library.h"
#include "scm_testing.h"
#include "testmachine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::HostTable;
using installertest::InstallerLibrary;

const char kNtServer[] = "<InstallDir>\\mysql\\bin\\mysqld-nt.exe";
const char kDesktopServer[] = "<InstallDir>\\mysql\\bin\\mysqld.exe";
const char kNoRights[] = "You don't have the requred privileges to install services. Please "
                         "run this installation using an administrator account.";

std::string HandleText(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

TEST(InstallerExports, AreFoundByNameAndByTheirOrdinalsAndNothingElseIs) {
    w32test::TestMachine machine;
    InstallerLibrary library;
    ASSERT_NE(library.Module(), nullptr) << GetLastError();
    struct Export {
        const char* name;
        int ordinal;
    } exports[] = {{"AdvancedEntry", 1}, {"EntryPoint12", 2}, {"EntryPoint1", 3}, {"OnMessage", 4}};
    for (const auto& e : exports) {
        FARPROC byName = GetProcAddress(library.Module(), e.name);
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(GetProcAddress(library.Module(), MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
    }
    for (const char* inner : {"UpdateJavaSecurity", "CanInstallServices", "installerState",
                              "GetTextVariable", "entrypoint1"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(library.Module(), inner), nullptr) << inner;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << inner;
    }
    EXPECT_EQ(GetProcAddress(library.Module(), MAKEINTRESOURCEA(5)), nullptr);
}

TEST(InstallerExports, AVariableTheLibraryWritesIsReadBackFromTheHostsCopy) {
    w32test::TestMachine machine("version = 98\n");
    InstallerLibrary library;
    HostTable<0> host;
    ASSERT_EQ(library.AdvancedEntry(host.Operations()), 1);
    EXPECT_EQ(library.EntryPoint1(nullptr), 1);
    // The library's text went with its call; what the host holds is its own copy.
    EXPECT_EQ(host.texts["<MySQLServiceExe>"], kDesktopServer);
    machine.Configure("version = xp\nmissing = ADVAPI32.DLL\n");
    EXPECT_EQ(library.EntryPoint1(nullptr), 0);
    EXPECT_EQ(host.texts["<MySQLServiceExe>"], kNtServer);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SetTextVariable <MySQLServiceExe>",
                                                    "SetTextVariable <MySQLServiceExe>"}));
}

TEST(InstallerExports, ASecondAdvancedEntryReplacesTheTable) {
    w32test::TestMachine machine("version = 98\n");
    InstallerLibrary library;
    HostTable<0> first;
    HostTable<1> second;
    EXPECT_EQ(library.AdvancedEntry(first.Operations()), 1);
    EXPECT_EQ(library.AdvancedEntry(second.Operations()), 1);
    library.EntryPoint1(nullptr);
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.texts["<MySQLServiceExe>"], kDesktopServer);
}

TEST(InstallerExports, PagesLetTheHostGoOn) {
    w32test::TestMachine machine;
    InstallerLibrary library;
    HostTable<0> host;
    library.AdvancedEntry(host.Operations());
    // The pages without checks of the library; tests of their own drive the others.
    for (LONG page : {1, 2, 3, 5, 8, 11}) {
        EXPECT_EQ(library.OnMessage(nullptr, WM_INITDIALOG, 0, page), 0) << page;
        EXPECT_EQ(library.OnMessage(nullptr, WM_COMMAND, IDOK, page), 0) << page;
        EXPECT_EQ(library.OnMessage(nullptr, WM_COMMAND, 3, page), 0) << page; // Back
    }
    EXPECT_TRUE(host.calls.empty());
}

// EntryPoint1 on each family, with and without the rights to install services.
struct StartCase {
    const char* name;
    const char* config;
    bool manager;
    LONG answer;
    const char* serverProgram;
    bool refused; // the message box was shown
};

const StartCase kStartCases[] = {
    {"XpAdministrator", "version = xp\n", true, 1, kNtServer, false},
    {"NT4Administrator", "version = nt4\n", true, 1, kNtServer, false},
    {"XpWithoutManager", "version = xp\n", false, 0, kNtServer, true},
    {"Windows2000LackingCreateService", "version = 2000\nmissing = ADVAPI32.DLL!CreateServiceA\n",
     true, 0, kNtServer, true},
    {"Windows98", "version = 98\n", false, 1, kDesktopServer, false},
    {"MeWithoutServiceFunctions", "version = me\nmissing = ADVAPI32.DLL\n", false, 1,
     kDesktopServer, false},
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartCheck : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartCheck, TellsTheUserWhyServicesCannotBeInstalled) {
    const StartCase& c = GetParam();
    w32test::TestMachine machine(c.config);
    std::unique_ptr<scmtest::Daemon> daemon;
    if (c.manager) {
        daemon = std::make_unique<scmtest::Daemon>();
        ASSERT_TRUE(daemon->Ready()) << daemon->Answer();
    }
    InstallerLibrary library;
    HostTable<0> host;
    library.AdvancedEntry(host.Operations());
    // Any window of the host's thread will do as the wizard window that owns the box.
    HWND wizard = CreateDialogParamA(library.Module(), MAKEINTRESOURCEA(106), nullptr, nullptr, 0);
    ASSERT_NE(wizard, nullptr);

    EXPECT_EQ(library.EntryPoint1(wizard), c.answer);
    EXPECT_EQ(host.texts["<MySQLServiceExe>"], c.serverProgram);
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
        EXPECT_EQ(boxes[0].caption, "Severe");
        EXPECT_EQ(boxes[0].text, kNoRights);
        EXPECT_EQ(boxes[0].icon, "error");
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
        EXPECT_EQ(boxes[0].owner, HandleText(wizard));
    }
    DestroyWindow(wizard);
}

INSTANTIATE_TEST_SUITE_P(Machines, StartCheck, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

W32_CHILD_ROLE(StartCheckAsUser) {
    if (!w32test::BecomeNobody())
        return 100;
    InstallerLibrary library;
    HostTable<0> host;
    library.AdvancedEntry(host.Operations());
    return static_cast<int>(library.EntryPoint1(nullptr));
}

TEST(StartCheckAsUser, IsRefusedByTheManagerAndTold) {
    w32test::TestMachine machine("version = xp\n");
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    const std::string logs = machine.Prefix() + "/logs"; // where the user's box is journaled
    mkdir(logs.c_str(), 0777);
    ASSERT_EQ(chmod(logs.c_str(), 01777), 0);
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
    EXPECT_EQ(w32test::RunChild("StartCheckAsUser"), 0) << "EntryPoint1's answer";
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Severe");
    EXPECT_EQ(boxes[0].text, kNoRights);
}

} // namespace
