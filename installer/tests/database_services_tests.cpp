// The database services against the machine's service manager: "MySQL Server", and "ipc-daemon"
// with "postmaster" and their Parameters keys, created, given their account and started as the
// machine allows, one table of cases for each database.
#include "DatabaseServices.h"
#include "InstallerState.h"
#include "ProgressWindow.h"
#include "ServiceControl.h"
#include "host/faults.h"
#include "sequence_machine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::kStartingIpcDaemon;
using installertest::kStartingMySql;
using installertest::kStartingPostmaster;
using installertest::SequenceMachine;
using installertest::SettingsOf;

const char kMySqlBinary[] = "C:\\Vornat\\mysql\\bin\\mysqld-nt.exe";
// The inner quotes belong to the stored command line and surround only the argument. The same text
// is compared with the service's settings and with the command line of its start, so it must match
// to the character.
const char kIpcDaemonBinary[] = "C:\\Vornat\\psql\\bin\\ipc-daemon.exe \"--service\"";
const char kPostmasterBinary[] = "C:\\Vornat\\psql\\bin\\cygrunsrv.exe";
const char kIpcDaemonKey[] = "SYSTEM\\CurrentControlSet\\Services\\ipc-daemon\\Parameters";
const char kPostmasterKey[] = "SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters";

// A machine of the NT family with its manager, the installation and a progress window.
class ServiceStep : public installertest::StepWindow {
  public:
    // The machine is built in the initializer list because the body takes the host operations from
    // it. The globals are set anew for each step, so a service interface filled by an earlier case
    // is not carried into this one.
    explicit ServiceStep(const std::string& config) : m(config, true) {
        serviceApi = ServiceApi{};
        installerState.hostOperations = m.host.Operations();
        installerState.instance = nullptr; // the test's own resources hold dialog 106
        window = CreateProgressWindow(nullptr);
    }
    std::vector<std::string> Boxes() const { return installertest::SevereBoxes(window); }

    SequenceMachine m;
};

// Checks every setting of a service that the step itself created. The existing services of the
// cases would fail here, since they start on demand and have a quoted program path.
void ExpectCreated(const std::string& name, const std::string& binary, const std::string& account,
                   const std::string& dependencies) {
    SCOPED_TRACE(name);
    installertest::ServiceSettings s = SettingsOf(name);
    // A failure leaves this helper but not the test that called it; the settings of a service that
    // was not found are not compared.
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.binary, binary);
    EXPECT_EQ(s.account, account);
    EXPECT_EQ(s.dependencies, dependencies);
    EXPECT_EQ(s.type, DWORD(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(s.start, DWORD(SERVICE_AUTO_START));
    EXPECT_EQ(s.errorControl, DWORD(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(s.displayName, name);
}

// ---- MySQL ----

struct MySqlCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that googletest accepts there.
    const char* name;
    void (*arrange)(SequenceMachine&);
    // What the step returns. It is false only when the service cannot be created; a service that
    // is there but does not start gives a box and still true.
    bool result;
    std::vector<std::string> boxes;
    const char* binary; // of "MySQL Server" afterwards; null when there is none
    DWORD start;        // its start type afterwards
    // Names in the order of their starts, each ended by a semicolon, with "" for none. Starts made
    // by arrange count too.
    const char* started;
    DWORD minMs;
    const char* status;
};

// googletest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would dump the bytes of the struct.
void PrintTo(const MySqlCase& c, std::ostream* out) {
    *out << c.name;
}

void NothingBefore(SequenceMachine&) {}

// The extra "--console" marks this service: finding it in the binary afterwards, with the start
// type still on demand, shows that the step kept the service and did not create it again.
void MySqlInstalledStopped(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("MySQL Server", "mysql\\bin\\mysqld-nt.exe --console"));
}

// The start made here is the one that the case expects in its list. The step's own start is
// refused because the service already runs, hence the box and the minimum time of 0.
void MySqlRunning(SequenceMachine&) {
    ASSERT_TRUE(installertest::CreateTestService("MySQL Server", "mysql\\bin\\mysqld-nt.exe"));
    ASSERT_TRUE(installertest::StartTestService("MySQL Server"));
}

// The manager creates a service without looking for its program, so the case still expects the new
// service with its automatic start, and only the start fails.
void MySqlProgramMissing(SequenceMachine& m) {
    m.RemoveProgram("mysql\\bin\\mysqld-nt.exe");
}

// Another service is shown as "MySQL Server", which the manager keeps for it.
void MySqlNameTaken(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("MySQL", "mysql\\bin\\mysqld-nt.exe", "MySQL Server"));
}

// The test's own services have their program path quoted, which tells them from the step's.
const char kMySqlExisting[] = "\"C:\\Vornat\\mysql\\bin\\mysqld-nt.exe\" --console";
const char kMySqlRunning[] = "\"C:\\Vornat\\mysql\\bin\\mysqld-nt.exe\"";

// clang-format off
const MySqlCase kMySqlCases[] = {
    {"Fresh", NothingBefore, true, {}, kMySqlBinary, SERVICE_AUTO_START, "MySQL Server;", 1000,
     kStartingMySql},
    {"ExistingStoppedIsStartedNotCreatedAgain", MySqlInstalledStopped, true, {}, kMySqlExisting,
     SERVICE_DEMAND_START, "MySQL Server;", 1000, kStartingMySql},
    {"ExistingRunningCannotBeStarted", MySqlRunning, true, {"Couldn't start MySQL server"},
     kMySqlRunning, SERVICE_DEMAND_START, "MySQL Server;", 0, kStartingMySql},
    {"ProgramMissing", MySqlProgramMissing, true, {"Couldn't start MySQL server"}, kMySqlBinary,
     SERVICE_AUTO_START, "", 0, kStartingMySql},
    {"NameShownByAnotherService", MySqlNameTaken, false, {"Couldn't create MySQL Server service"},
     nullptr, 0, "", 0, installertest::kInstallingMySql},
};
// clang-format on

class MySqlService : public ::testing::TestWithParam<MySqlCase> {};

// Each case goes through the same order: manager ready, arrange, step, then the window's boxes and
// status, the time taken, the starts and the settings left behind.
TEST_P(MySqlService, IsCreatedOnceAndStartedEachTime) {
    const MySqlCase& c = GetParam();
    ServiceStep step("clock = 10\n");
    ASSERT_TRUE(step.m.daemon->Ready()) << step.m.daemon->Answer();
    c.arrange(step.m);
    // An ASSERT inside arrange returns only from arrange, so the test has to stop here itself, or
    // the step would run on a machine that is half prepared.
    if (HasFatalFailure())
        return;
    EXPECT_EQ(step.Run(InstallMySqlService), c.result);
    EXPECT_EQ(step.Boxes(), c.boxes);
    EXPECT_EQ(step.Status(), c.status);
    EXPECT_GE(step.elapsed, c.minMs);
    EXPECT_EQ(step.m.StartedServices(c.started), c.started);
    installertest::ServiceSettings s = SettingsOf("MySQL Server");
    // The lookup goes by the service's key name. With the name taken, "MySQL" is merely displayed
    // as "MySQL Server", so nothing may be found here.
    EXPECT_EQ(s.found, c.binary != nullptr);
    if (c.binary) {
        EXPECT_EQ(s.binary, c.binary);
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(s.account, "LocalSystem");
        EXPECT_EQ(s.dependencies, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MySqlService, ::testing::ValuesIn(kMySqlCases),
                         [](const ::testing::TestParamInfo<MySqlCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- PostgreSQL ----

enum class Parameters { Missing, Written };

struct PostgreSqlCase {
    const char* name;
    const char* config;
    void (*arrange)(SequenceMachine&);
    bool result;
    std::vector<std::string> boxes;
    const char* ipcDaemonAccount;  // afterwards; null when the service is missing
    const char* postmasterAccount; // afterwards; null when the service is missing
    // Either both Parameters keys with all their values, or neither key; no case expects a state
    // in between.
    Parameters parameters;
    const char* started;
    // The minimum is inclusive and the maximum exclusive: 500 and 5000 accept 500 up to 4999. A
    // maximum of kNoLimit is not checked.
    DWORD minMs, maxMs; // on the machine's clock
    const char* status;
};

void PrintTo(const PostgreSqlCase& c, std::ostream* out) {
    *out << c.name;
}

// The dot stands for the local machine. ExpectAccountService also uses this text to tell a service
// created by the step from one that was there before.
const char kAccount[] = ".\\nobody";
const DWORD kNoLimit = 0xFFFFFFFF;

// Leaves values that differ from the ones expected later, Debug 1 instead of 0 and AppArgs "-D
// /old" instead of "-D /db -i", so the cases show that the step overwrites existing keys.
void StaleParameters() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kIpcDaemonKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD debug = 1;
    RegSetValueExA(key, "Debug", 0, REG_DWORD, reinterpret_cast<BYTE*>(&debug), sizeof debug);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPostmasterKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the NUL: seven characters and one more make 8.
    RegSetValueExA(key, "AppArgs", 0, REG_SZ, reinterpret_cast<const BYTE*>("-D /old"), 8);
    RegCloseKey(key);
}

void IpcDaemonInstalled(SequenceMachine&) {
    ASSERT_TRUE(installertest::CreateTestService("ipc-daemon", "psql\\bin\\ipc-daemon.exe"));
    StaleParameters();
}

void BothRunning(SequenceMachine& m) {
    IpcDaemonInstalled(m);
    // A dependency list ends with an empty string, so the written NUL ends the name and the
    // literal's own NUL ends the list.
    ASSERT_TRUE(installertest::CreateTestService("postmaster", "psql\\bin\\cygrunsrv.exe", "",
                                                 "ipc-daemon\0"));
    // The manager starts a service's dependencies first, so this one call starts ipc-daemon and
    // then postmaster. That is why the case lists both, although the step's own start of
    // ipc-daemon fails.
    ASSERT_TRUE(installertest::StartTestService("postmaster"));
}

// The manager refuses a new service whose name is already another's display name. The step ends at
// its first service, with no postmaster and no Parameters keys.
void IpcDaemonNameTaken(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("cygipc", "psql\\bin\\ipc-daemon.exe", "ipc-daemon"));
}

// By now the step has created ipc-daemon, and the case expects it to stay. Both keys are still
// missing, so the parameters are written only after both services exist.
void PostmasterNameTaken(SequenceMachine&) {
    ASSERT_TRUE(
        installertest::CreateTestService("PostgreSQL", "psql\\bin\\cygrunsrv.exe", "postmaster"));
}

// The disk is full for the registry of this process, not for the manager, which keeps the
// services it creates.
void RegistryDiskFull(SequenceMachine&) {
    host::InjectFault(host::HostCall::Write, ENOSPC);
}

// The logon's result is not looked at; the manager then refuses the start.
void WrongPassword(SequenceMachine&) {
    installertest::SequenceHost::texts["<AdminPassword>"] = "wrong";
}

// The step gives up after the first failed start: the status stays at the ipc-daemon, and a time
// below 500 ms shows that the pause before the postmaster was not taken.
void IpcDaemonProgramMissing(SequenceMachine& m) {
    m.RemoveProgram("psql\\bin\\ipc-daemon.exe");
}

// Here the ipc-daemon does start, so the pause is taken and the time is at least 500 ms before the
// postmaster's start is refused.
void PostmasterProgramMissing(SequenceMachine& m) {
    m.RemoveProgram("psql\\bin\\cygrunsrv.exe");
}

const char kFast[] = "clock = 10\n";
const char kRealTime[] = ""; // so that a pause of 500 ms would show
const char kBoth[] = "ipc-daemon;postmaster;";
const Parameters kWritten = Parameters::Written;
const Parameters kMissing = Parameters::Missing;

// clang-format off
const PostgreSqlCase kPostgreSqlCases[] = {
    {"Fresh", kFast, NothingBefore, true, {}, kAccount, kAccount, kWritten, kBoth, 5500, kNoLimit,
     kStartingPostmaster},
    {"IpcDaemonPresentPostmasterMissing", kFast, IpcDaemonInstalled, true, {}, "LocalSystem",
     kAccount, kWritten, kBoth, 5500, kNoLimit, kStartingPostmaster},
    {"BothRunning", kFast, BothRunning, true, {"Couldn't start IPC-Daemon"}, "LocalSystem",
     "LocalSystem", kWritten, kBoth, 0, kNoLimit, kStartingIpcDaemon},
    {"IpcDaemonNameShownByAnotherService", kFast, IpcDaemonNameTaken, false,
     {"Couldn't create IPC-Daemon service"}, nullptr, nullptr, kMissing, "", 0, kNoLimit,
     installertest::kInstallingIpcDaemon},
    {"PostmasterNameShownByAnotherService", kFast, PostmasterNameTaken, false,
     {"Couldn't create PostgreSQL Server service"}, kAccount, nullptr, kMissing, "", 0, kNoLimit,
     installertest::kInstallingPostmaster},
    {"ParametersKeysCannotBeWritten", kFast, RegistryDiskFull, false, {}, kAccount, kAccount,
     kMissing, "", 0, kNoLimit, installertest::kInstallingPostmaster},
    {"WrongPassword", kFast, WrongPassword, true, {"Couldn't start IPC-Daemon"}, kAccount,
     kAccount, kWritten, "", 0, kNoLimit, kStartingIpcDaemon},
    {"IpcDaemonDoesNotStart", kRealTime, IpcDaemonProgramMissing, true,
     {"Couldn't start IPC-Daemon"}, kAccount, kAccount, kWritten, "", 0, 500, kStartingIpcDaemon},
    {"PostmasterDoesNotStart", kRealTime, PostmasterProgramMissing, true,
     {"Couldn't start PostgreSQL Server"}, kAccount, kAccount, kWritten, "ipc-daemon;", 500, 5000,
     kStartingPostmaster},
};
// clang-format on

void ExpectDword(const char* key, const char* name, DWORD number) {
    installertest::RegistryValue v = installertest::ReadMachineValue(key, name);
    EXPECT_TRUE(v.found) << name;
    EXPECT_EQ(v.type, DWORD(REG_DWORD)) << name;
    EXPECT_EQ(v.Number(), number) << name;
}

void ExpectText(const char* key, const char* name, const std::string& text) {
    installertest::RegistryValue v = installertest::ReadMachineValue(key, name);
    EXPECT_TRUE(v.found) << name;
    EXPECT_EQ(v.type, DWORD(REG_SZ)) << name;
    // For "/bin/postmaster" the data must be 16 bytes, 15 characters and the NUL.
    EXPECT_EQ(v.data, text + '\0') << name; // the NUL counted in the size
}

void ExpectParameters(Parameters parameters) {
    // The keys themselves must be absent; a key without values would fail.
    if (parameters == Parameters::Missing) {
        EXPECT_FALSE(installertest::MachineKeyExists(kIpcDaemonKey));
        EXPECT_FALSE(installertest::MachineKeyExists(kPostmasterKey));
        return;
    }
    ExpectDword(kIpcDaemonKey, "Debug", 0);
    ExpectDword(kIpcDaemonKey, "TightSecurity", 0);
    ExpectText(kPostmasterKey, "StdOut", "/postgres.log");
    ExpectText(kPostmasterKey, "StdErr", "/postgres.log");
    ExpectText(kPostmasterKey, "AppArgs", "-D /db -i");
    ExpectText(kPostmasterKey, "AppPath", "/bin/postmaster");
    ExpectDword(kPostmasterKey, "Shutdown", 1);
    ExpectDword(kPostmasterKey, "TermSig", 2);
}

// Missing when account is null; created by the step when it is the verified account, else an
// earlier service whose account stays.
void ExpectAccountService(const char* name, const char* account, const char* binary,
                          const char* dependencies) {
    EXPECT_EQ(SettingsOf(name).found, account != nullptr) << name;
    if (!account)
        return;
    // Compares the characters, not the pointers. "LocalSystem" takes the other branch, where only
    // the account is checked, because the test's own services differ in binary and start type.
    if (std::string(account) == kAccount) {
        ExpectCreated(name, binary, kAccount, dependencies);
    } else {
        EXPECT_EQ(SettingsOf(name).account, account) << name << " keeps its account";
    }
}

class PostgreSqlServices : public ::testing::TestWithParam<PostgreSqlCase> {};

TEST_P(PostgreSqlServices, AreCreatedUnderTheAccountWithTheirParametersAndStartedInTurn) {
    const PostgreSqlCase& c = GetParam();
    ServiceStep step(c.config);
    ASSERT_TRUE(step.m.daemon->Ready()) << step.m.daemon->Answer();
    c.arrange(step.m);
    if (HasFatalFailure())
        return;
    const bool result = step.Run(InstallPostgreSqlServices);
    // Must come before the checks, which read the registry, and before the next case; the result
    // is kept in a variable so that nothing stands between the step and this call.
    host::ClearFaults();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(step.Boxes(), c.boxes);
    EXPECT_EQ(step.Status(), c.status);
    EXPECT_GE(step.elapsed, c.minMs);
    if (c.maxMs != kNoLimit) {
        EXPECT_LT(step.elapsed, c.maxMs);
    }
    EXPECT_EQ(step.m.StartedServices(c.started), c.started);

    ExpectAccountService("ipc-daemon", c.ipcDaemonAccount, kIpcDaemonBinary, "");
    ExpectAccountService("postmaster", c.postmasterAccount, kPostmasterBinary, "ipc-daemon;");
    ExpectParameters(c.parameters);
}

INSTANTIATE_TEST_SUITE_P(Cases, PostgreSqlServices, ::testing::ValuesIn(kPostgreSqlCases),
                         [](const ::testing::TestParamInfo<PostgreSqlCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs as a suite of its own beside the cases, whose suite name begins with "Cases/".
TEST(PostgreSqlServices, StartThePostmasterAPauseAfterTheIpcDaemonWithTheirCommandLines) {
    ServiceStep step("clock = 10\n");
    ASSERT_TRUE(step.m.daemon->Ready()) << step.m.daemon->Answer();
    ASSERT_TRUE(step.Run(InstallPostgreSqlServices));
    ASSERT_EQ(step.m.StartedServices("ipc-daemon;postmaster;"), "ipc-daemon;postmaster;");
    auto starts = step.m.Starts();
    // Exactly two starts, checked fatally because the lines below index both entries.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].commandLine, kIpcDaemonBinary);
    EXPECT_EQ(starts[1].commandLine, kPostmasterBinary);
    EXPECT_GE(starts[1].tick - starts[0].tick, 500u);
}

} // namespace
