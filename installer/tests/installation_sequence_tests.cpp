// The installation sequence through the built library, as the installer host calls EntryPoint12
// after page 4: each edition's services or server start, the installation key's values, the Java
// security files, and the status lines the host sees in the progress window whenever the
// library calls it.
#include "installer_library.h"
#include "sequence_machine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace installertest; // the fixture and the status lines

const char kProvider[] = "com.sun.net.ssl.internal.ssl.Provider";
const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";
const char kPostmasterFile[] = "C:\\Vornat\\psql\\bin\\postmaster";

// What the host sees of the progress window: every status line it shows, and whether the window
// is owned by the wizard's. At the first call into the host, which follows the window's first
// status line, the host takes over the window's dialog procedure; from then on each painting of
// the status line, which follows each change, asks it for the line's colours.
struct Sighting {
    std::vector<std::string> statuses; // each new status line once, in order
    bool ownedByWizard = false;
    HWND wizard = nullptr;
    HWND progress = nullptr;
    DLGPROC windowProcedure = nullptr;
};
Sighting sighting;

void NoteStatus(HWND status) {
    char text[256] = "";
    GetWindowTextA(status, text, sizeof text);
    if (sighting.statuses.empty() || sighting.statuses.back() != text)
        sighting.statuses.push_back(text);
}

INT_PTR CALLBACK WatchingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    if (message == WM_CTLCOLORSTATIC && GetDlgCtrlID(control) == 1015)
        NoteStatus(control);
    return sighting.windowProcedure(dialog, message, wParam, lParam);
}

void LookAtProgressWindow() {
    if (sighting.progress)
        return;
    sighting.progress = FindWindowA(nullptr, "Vornat Installation");
    if (!sighting.progress)
        return;
    sighting.ownedByWizard = GetWindow(sighting.progress, GW_OWNER) == sighting.wizard;
    NoteStatus(GetDlgItem(sighting.progress, 1015));
    sighting.windowProcedure =
        reinterpret_cast<DLGPROC>(GetWindowLongPtrA(sighting.progress, DWLP_DLGPROC));
    SetWindowLongPtrA(sighting.progress, DWLP_DLGPROC,
                      reinterpret_cast<LONG_PTR>(&WatchingProcedure));
}

const char* WINAPI LookingGetText(const char* name) {
    LookAtProgressWindow();
    return SequenceHost::texts[name].c_str();
}

LONG WINAPI LookingGetNumber(const char* name) {
    LookAtProgressWindow();
    return SequenceHost::numbers[name];
}

struct EditionCase {
    const char* name;
    const char* config;
    bool entryPoint1;
    LONG database;
    const char* installDir;
    const char* developmentKit; // "<JDKHome>"
    void (*arrange)(SequenceMachine&);
    const char* servicesFlags; // "InstalledServicesFlags" as a number, or null when absent
    bool portWritten;
    std::vector<std::string> services; // that exist afterwards
    const char* started;
    std::vector<std::string> statuses;
    std::vector<std::string> boxes;
    bool serverProgram; // VornatServer.exe was started with /silent
    bool librariesMoved;
};

void PrintTo(const EditionCase& c, std::ostream* out) {
    *out << c.name;
}

void NothingBefore(SequenceMachine&) {}

void MySqlNameTaken(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("MySQL", "mysql\\bin\\mysqld-nt.exe", "MySQL Server"));
}

void KeyMissing(SequenceMachine& m) {
    m.RemoveInstallationKey();
}

void LibraryMoveDeferred(SequenceMachine& m) {
    m.DeferLibraryMove();
}

const char kNt[] = "clock = 10\n";
const char k98[] = "version = 98\nclock = 10\n";
const char kJdk[] = "C:\\Java\\jdk";
const char kMySqlStarted[] = "MySQL Server;Vornat Server;";
const std::vector<std::string> kMySqlServices = {"MySQL Server", "Vornat Server"};
const std::vector<std::string> kPostgreSqlServices = {"ipc-daemon", "postmaster", "Vornat Server"};
const std::vector<std::string> kMySqlStatuses = {kUpdating, kInstallingMySql, kStartingMySql,
                                                 kInstallingServer, kStartingVornat};
const std::vector<std::string> kPostgreSqlStatuses = {
    kUpdating,           kInstallingIpcDaemon, kInstallingPostmaster, kStartingIpcDaemon,
    kStartingPostmaster, kInstallingServer,    kStartingVornat};

// clang-format off
const EditionCase kEditionCases[] = {
    // The NT-family flag starts set, so the service edition runs without EntryPoint1.
    {"MySqlWithoutEntryPoint1", kNt, false, 1, "C:\\Vornat", "", NothingBefore, "3", true,
     kMySqlServices, kMySqlStarted, kMySqlStatuses, {}, false, true},
    {"MySqlAfterEntryPoint1WithTheKit", kNt, true, 1, "C:\\Vornat\\", kJdk, NothingBefore, "3",
     true, kMySqlServices, kMySqlStarted, kMySqlStatuses, {}, false, true},
    {"PostgreSqlWithBackslash", kNt, true, 2, "C:\\Vornat\\", kJdk, NothingBefore, "13", true,
     kPostgreSqlServices, "ipc-daemon;postmaster;Vornat Server;", kPostgreSqlStatuses, {}, false,
     true},
    // Any other value takes PostgreSQL, while the server service still depends on MySQL's.
    {"NoDatabaseChosen", kNt, false, 0, "C:\\Vornat", "", NothingBefore, "13", true,
     kPostgreSqlServices, "ipc-daemon;postmaster;", kPostgreSqlStatuses,
     {"Couldn't start Vornat server"}, false, true},
    {"DatabaseStepFails", kNt, false, 1, "C:\\Vornat", "", MySqlNameTaken, "3", true, {"MySQL"},
     "", {kUpdating, kInstallingMySql}, {"Couldn't create MySQL Server service"}, false, false},
    {"InstallationKeyMissing", kNt, false, 1, "C:\\Vornat", "", KeyMissing, nullptr, false,
     kMySqlServices, kMySqlStarted, kMySqlStatuses, {}, false, true},
    {"Windows98", k98, true, 1, "C:\\Vornat", "", NothingBefore, nullptr, true, {}, "",
     {kUpdating, kStartingServer}, {}, true, true},
    {"Windows98WithBackslashAndTheKit", k98, true, 2, "C:\\Vornat\\", kJdk, NothingBefore, nullptr,
     true, {}, "", {kUpdating, kStartingServer}, {}, true, true},
    {"Windows98WithALibraryMoveLeftForTheRestart", k98, true, 1, "C:\\Vornat", "",
     LibraryMoveDeferred, nullptr, true, {}, "", {kUpdating}, {}, false, false},
};
// clang-format on

bool ServiceExists(const std::string& name) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS);
    return service != nullptr;
}

class InstallationSequence : public ::testing::TestWithParam<EditionCase> {};

TEST_P(InstallationSequence, InstallsTheEditionOfTheFamilyAndWritesTheInstallationKey) {
    const EditionCase& c = GetParam();
    const bool nt = c.config == kNt;
    SequenceMachine m(c.config, nt, c.installDir);
    if (nt) {
        ASSERT_TRUE(m.daemon->Ready()) << m.daemon->Answer();
    }
    SequenceHost::numbers["<Database>"] = c.database;
    SequenceHost::texts["<JDKHome>"] = c.developmentKit;
    m.AddConflictingLibrary();
    c.arrange(m);
    if (HasFatalFailure())
        return;
    InstallerLibrary library;
    FARPROC* table = m.host.Operations();
    table[10] = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(LookingGetText));
    table[11] = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(LookingGetNumber));
    library.AdvancedEntry(table);
    HWND wizard = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(4), nullptr, nullptr, 0);
    ASSERT_NE(wizard, nullptr);
    sighting = Sighting{};
    sighting.wizard = wizard;
    if (c.entryPoint1) {
        ASSERT_EQ(library.EntryPoint1(wizard), 1);
    }

    EXPECT_EQ(library.EntryPoint12(wizard), 1);
    EXPECT_EQ(FindWindowA(nullptr, "Vornat Installation"), nullptr) << "the window is destroyed";
    EXPECT_EQ(sighting.statuses, c.statuses);
    EXPECT_TRUE(sighting.ownedByWizard);
    // Every box is owned by the progress window, which is gone by now; only the texts count.
    std::vector<std::string> boxes;
    for (const auto& box : msgbox::ReadMessageBoxJournal())
        boxes.push_back(box.caption + ": " + box.text);
    std::vector<std::string> expectedBoxes;
    for (const auto& text : c.boxes)
        expectedBoxes.push_back("Severe: " + text);
    EXPECT_EQ(boxes, expectedBoxes);

    installertest::RegistryValue flags =
        installertest::ReadMachineValue(kInstallationKey, "InstalledServicesFlags");
    EXPECT_EQ(flags.found, c.servicesFlags != nullptr);
    if (c.servicesFlags) {
        EXPECT_EQ(flags.type, DWORD(REG_DWORD));
        EXPECT_EQ(std::to_string(flags.Number()), c.servicesFlags);
    }
    installertest::RegistryValue port =
        installertest::ReadMachineValue(kInstallationKey, "SQLServerPort");
    EXPECT_EQ(port.found, c.portWritten);
    if (c.portWritten) {
        EXPECT_EQ(port.type, DWORD(REG_DWORD));
        EXPECT_EQ(port.Number(), 3306u) << "the port the database page left";
    }
    EXPECT_EQ(installertest::MachineKeyExists(kInstallationKey), c.arrange != KeyMissing)
        << "the key is opened, never created";

    if (nt) {
        for (const auto& service : c.services)
            EXPECT_TRUE(ServiceExists(service)) << service;
        for (const char* absent : {"MySQL Server", "ipc-daemon", "postmaster", "Vornat Server"}) {
            if (std::find(c.services.begin(), c.services.end(), absent) == c.services.end()) {
                EXPECT_FALSE(ServiceExists(absent)) << absent;
            }
        }
    }
    EXPECT_FALSE(
        installertest::MachineKeyExists("SYSTEM\\CurrentControlSet\\Services\\MySQL Server") && !nt)
        << "no services on Windows 95/98/Me";
    EXPECT_EQ(m.StartedServices(c.started), c.started);

    const std::string server = "\"C:\\Vornat\\bin\\VornatServer.exe\" /silent";
    auto programStarted = [&] {
        for (const auto& start : m.Starts())
            if (start.kind == "program")
                return start.commandLine == server;
        return false;
    };
    EXPECT_EQ(w32test::WaitUntil(programStarted, c.serverProgram ? 5000 : 500), c.serverProgram);
    EXPECT_EQ(m.LibraryMoved(), c.librariesMoved);

    EXPECT_NE(m.RuntimeSecurity().find(kProvider), std::string::npos);
    EXPECT_EQ(m.DevelopmentKitSecurity().find(kProvider) != std::string::npos,
              *c.developmentKit != '\0');
    EXPECT_NE(GetFileAttributesA(kPostmasterFile) & FILE_ATTRIBUTE_SYSTEM, 0u)
        << "marked whatever the database";
    DestroyWindow(wizard);
}

INSTANTIATE_TEST_SUITE_P(Editions, InstallationSequence, ::testing::ValuesIn(kEditionCases),
                         [](const ::testing::TestParamInfo<EditionCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
