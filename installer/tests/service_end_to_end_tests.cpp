// The service edition end to end beyond the MySQL road, on machines with their own network and
// the real database service programs: PostgreSQL chosen on page 4 with a local account that is
// a host user of its own, then EntryPoint12; and a restart of the machine, after which the
// automatic services come back in their dependency order and the console answers again.
#include "end_to_end_installation.h"
#include "host/accounts.h"
#include "host/machineprocesses.h"
#include "sequence_machine.h"
#include "wizard_pages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using installertest::ConsoleShows;
using installertest::HostUser;
using installertest::ReadMachineValue;
using installertest::SettingsOf;
using installertest::StopService;

const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";
const char kIpcParameters[] = "SYSTEM\\CurrentControlSet\\Services\\ipc-daemon\\Parameters";
const char kPostmasterParameters[] = "SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters";
const char kPassword[] = "Pg-Secret1";

// Page 4's controls.
const int kDatabaseList = 59;
const int kAccountName = 63;
const int kAccountPassword = 64;
const int kConfirmation = 65;
const int kHttp = 70;
const int kHttps = 71;

// Page 4 as the user fills it: PostgreSQL, the console's ports, and the account, accepted.
void AcceptPostgreSqlPage(installertest::Wizard& wizard, const std::string& account) {
    auto& host = wizard.Host();
    host.numbers["<Database>"] = 2;
    host.texts["<RMIServerPort>"] = "1099";
    host.texts["<WebservicePort>"] = "8083";
    host.texts["<RMIObjectPort>"] = "4444";
    host.texts["<AJPPort>"] = "8009";
    wizard.Enter(4);
    wizard.Choose(kDatabaseList, 1);
    wizard.SetText(kHttp, "8080");
    wizard.SetText(kHttps, std::to_string(installertest::kConsolePort));
    wizard.SetText(kAccountName, account);
    wizard.SetText(kAccountPassword, kPassword);
    wizard.SetText(kConfirmation, kPassword);
    EXPECT_EQ(wizard.Next(), 0) << wizard.OnlyBoxText();
    wizard.Leave();
}

std::string Text(const char* text) {
    return std::string(text, std::strlen(text) + 1); // REG_SZ counts its NUL
}

std::string Dword(DWORD number) {
    return std::string(reinterpret_cast<const char*>(&number), sizeof number);
}

struct ParameterCase {
    const char* key;
    const char* name;
    DWORD type;
    std::string data;
};

void ExpectParameters() {
    const ParameterCase cases[] = {
        {kIpcParameters, "Debug", REG_DWORD, Dword(0)},
        {kIpcParameters, "TightSecurity", REG_DWORD, Dword(0)},
        {kPostmasterParameters, "StdOut", REG_SZ, Text("/postgres.log")},
        {kPostmasterParameters, "StdErr", REG_SZ, Text("/postgres.log")},
        {kPostmasterParameters, "AppArgs", REG_SZ, Text("-D /db -i")},
        {kPostmasterParameters, "AppPath", REG_SZ, Text("/bin/postmaster")},
        {kPostmasterParameters, "Shutdown", REG_DWORD, Dword(1)},
        {kPostmasterParameters, "TermSig", REG_DWORD, Dword(2)},
    };
    for (const auto& c : cases) {
        auto value = ReadMachineValue(c.key, c.name);
        EXPECT_TRUE(value.found) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
}

void ExpectService(const char* name, const std::string& binary, const std::string& dependencies,
                   const std::string& account) {
    auto s = SettingsOf(name);
    ASSERT_TRUE(s.found) << name;
    EXPECT_EQ(s.binary, binary) << name;
    EXPECT_EQ(s.dependencies, dependencies) << name;
    EXPECT_EQ(s.account, account) << name;
    EXPECT_EQ(s.type, DWORD(SERVICE_WIN32_OWN_PROCESS)) << name;
    EXPECT_EQ(s.start, DWORD(SERVICE_AUTO_START)) << name;
}

bool PostgreSqlAnswers() {
    return w32test::RunProgram(W32_TOOL_PATH, {"network", "exec", "--", "pg_isready", "-q", "-h",
                                               "127.0.0.1", "-p", "5432"})
               .code == 0;
}

TEST(ServiceEditionEndToEnd, PostgreSqlRunsAsTheAccountAndTheConsoleIsConnectedToIt) {
    HostUser user("w32pg" + std::to_string(getpid()));
    ASSERT_TRUE(user.Made()) << "useradd failed";
    const std::string account = ".\\" + user.Name();
    installertest::Wizard wizard(installertest::Family::Nt, "network = own\n");
    if (!installertest::LayOutInstallation(
            wizard.Machine(),
            {"--database", "postgresql", "--database-port", "5432", "--database-user", account}))
        GTEST_SKIP() << "the database service programs are not built";
    // The account as an administrator made it; page 4 proves its password and grants the
    // right to log on as a service.
    ASSERT_EQ(host::accounts::Add(user.Name(), kPassword), 0);
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
    ASSERT_EQ(wizard.Library().EntryPoint1(nullptr), 1);
    AcceptPostgreSqlPage(wizard, user.Name());
    EXPECT_EQ(wizard.Library().EntryPoint12(nullptr), 1);

    EXPECT_TRUE(wizard.Boxes().empty()) << wizard.OnlyBoxText();
    EXPECT_EQ(ReadMachineValue(kInstallationKey, "InstalledServicesFlags").Number(), 13u);
    EXPECT_EQ(ReadMachineValue(kInstallationKey, "SQLServerPort").Number(), 5432u);
    ExpectService("ipc-daemon", "C:\\Vornat\\psql\\bin\\ipc-daemon.exe \"--service\"", "", account);
    ExpectService("postmaster", "C:\\Vornat\\psql\\bin\\cygrunsrv.exe", "ipc-daemon;", account);
    ExpectService("Vornat Server", "C:\\Vornat\\bin\\VornatService.exe", "postmaster;",
                  "LocalSystem");
    ExpectParameters();

    const std::string log = wizard.Machine().HostPath("Vornat/psql/postgres.log");
    EXPECT_TRUE(scmtest::WaitForState("postmaster", SERVICE_RUNNING, 60000));
    EXPECT_TRUE(w32test::WaitUntil(PostgreSqlAnswers, 60000)) << w32test::ReadHostFile(log);
    EXPECT_TRUE(user.Runs("postgres")) << "PostgreSQL runs as the account's host user";
    EXPECT_EQ(w32test::RunProgram("/usr/bin/pgrep", {"-u", "root", "-x", "postgres"}).out, "");
    EXPECT_TRUE(scmtest::WaitForState("Vornat Server", SERVICE_RUNNING, 180000))
        << w32test::ReadHostFile(wizard.Machine().HostPath("Vornat/bin/stdout.txt"));
    EXPECT_TRUE(ConsoleShows("Database: connected to PostgreSQL")) << installertest::ConsolePage();

    // The server depends on postmaster and goes first; postmaster's stop is the TermSig 2,
    // PostgreSQL's fast shutdown, and leaves none of its processes.
    EXPECT_TRUE(StopService("Vornat Server"));
    EXPECT_TRUE(StopService("postmaster"));
    EXPECT_EQ(scmtest::StatusOf("postmaster").dwWin32ExitCode, DWORD(NO_ERROR));
    EXPECT_NE(w32test::ReadHostFile(log).find("received fast shutdown request"), std::string::npos)
        << w32test::ReadHostFile(log);
    EXPECT_TRUE(w32test::WaitUntil([&] { return !user.Runs("postgres"); }));
    EXPECT_FALSE(PostgreSqlAnswers());
    EXPECT_TRUE(StopService("ipc-daemon"));
}

// True while a VornatService process of the machine runs.
bool ServerProcessRuns(const std::string& prefix) {
    std::vector<host::MachineProcess> processes;
    host::ListMachineProcesses(prefix, processes);
    for (const auto& p : processes)
        if (p.program.size() >= 18 &&
            p.program.compare(p.program.size() - 18, 18, "/bin/VornatService") == 0)
            return true;
    return false;
}

// Polls until the server runs, noting each change as "process/database state" ("-/2": no
// server process, the database start-pending); false when a server process was ever seen while
// its database did not run yet.
bool ServerWaitsForItsDatabase(const std::string& prefix, const char* database, int limitMs,
                               bool& serverRan, std::string& seen) {
    bool inOrder = true;
    std::string last;
    serverRan = w32test::WaitUntil(
        [&] {
            const bool process = ServerProcessRuns(prefix);
            const DWORD base = scmtest::StatusOf(database).dwCurrentState;
            const std::string now = (process ? "+/" : "-/") + std::to_string(base);
            if (now != last)
                seen += now + " ";
            last = now;
            if (process && base != SERVICE_RUNNING)
                inOrder = false;
            return scmtest::StatusOf("Vornat Server").dwCurrentState == SERVICE_RUNNING;
        },
        limitMs);
    return inOrder;
}

TEST(ServiceEditionEndToEnd, ARestartStartsTheDatabaseBeforeTheServerAndTheConsoleAnswersAgain) {
    w32test::TestMachine machine("network = own\n");
    installertest::SequenceHost host;
    if (!installertest::LayOutMySqlInstallation(machine))
        GTEST_SKIP() << "the database service programs are not built";
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();
    installertest::InstallerLibrary library;
    library.AdvancedEntry(host.Operations());
    EXPECT_EQ(library.EntryPoint12(nullptr), 1);
    ASSERT_TRUE(scmtest::WaitForState("Vornat Server", SERVICE_RUNNING, 180000));
    ASSERT_TRUE(ConsoleShows("Database: connected to MariaDB"));

    scmtest::ToolRun restart = scmtest::RunTool({"restart"});
    EXPECT_EQ(restart.code, 0) << restart.out;
    bool serverRan = false;
    std::string seen;
    EXPECT_TRUE(
        ServerWaitsForItsDatabase(machine.Prefix(), "MySQL Server", 180000, serverRan, seen))
        << "Vornat Server was started before MySQL Server ran: " << seen
        << w32test::ReadHostFile(machine.HostPath("scm/daemon.log"));
    EXPECT_EQ(seen.rfind("-/", 0), 0u) << "the restart ended the server's process: " << seen;
    EXPECT_TRUE(serverRan) << w32test::ReadHostFile(machine.HostPath("Vornat/bin/stdout.txt"));
    EXPECT_TRUE(ConsoleShows("Database: connected to MariaDB"))
        << installertest::ConsolePage()
        << w32test::ReadHostFile(machine.HostPath("Vornat/bin/stdout.txt"))
        << w32test::ReadHostFile(machine.HostPath("scm/daemon.log"));
    EXPECT_TRUE(StopService("Vornat Server"));
    EXPECT_TRUE(StopService("MySQL Server"));
}

} // namespace
