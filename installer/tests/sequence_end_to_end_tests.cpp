// The installation sequence end to end on a machine with its own network: the layout command's
// installation with the real database service programs, VornatService and VornatServer, and
// EntryPoint12 of each edition, after which MariaDB and the Java server run on the
// installation's fixed ports: as the machine's services, or under VornatServer /silent; the
// console's page, fetched from inside the machine's network, says which database it reached.
#include "end_to_end_installation.h"
#include "installer_library.h"
#include "sequence_machine.h"
#include "user32/messagebox.h"
#include "user32/windowsnapshot.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using installertest::SequenceHost;

const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";

bool EventExists(const char* name) {
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (event)
        CloseHandle(event);
    return event != nullptr;
}

TEST(InstallationSequenceEndToEnd, MySqlServiceEditionRunsMariaDbAndTheServerAsServices) {
    w32test::TestMachine machine("network = own\n");
    SequenceHost host;
    if (!installertest::LayOutMySqlInstallation(machine))
        GTEST_SKIP() << "the database service programs are not built";
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();

    installertest::InstallerLibrary library;
    library.AdvancedEntry(host.Operations());
    EXPECT_EQ(library.EntryPoint12(nullptr), 1);

    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
    EXPECT_EQ(installertest::ReadMachineValue(kInstallationKey, "InstalledServicesFlags").Number(),
              3u);
    EXPECT_EQ(installertest::ReadMachineValue(kInstallationKey, "SQLServerPort").Number(), 3306u);
    // mysqld-nt runs only once MariaDB answers on the port; VornatService once the Java server
    // has started.
    EXPECT_TRUE(scmtest::WaitForState("MySQL Server", SERVICE_RUNNING, 120000));
    EXPECT_TRUE(scmtest::WaitForState("Vornat Server", SERVICE_RUNNING, 180000))
        << w32test::ReadHostFile(machine.HostPath("Vornat/bin/stdout.txt"));
    EXPECT_NE(w32test::ReadHostFile(machine.HostPath("Vornat/bin/stdout.txt"))
                  .find("Database: connected to MariaDB"),
              std::string::npos);
    EXPECT_TRUE(installertest::ConsoleShows("Database: connected to MariaDB"))
        << installertest::ConsolePage();
    EXPECT_TRUE(installertest::StopService("Vornat Server"));
    EXPECT_TRUE(installertest::StopService("MySQL Server"));
}

TEST(InstallationSequenceEndToEnd, StandaloneEditionStartsVornatServerWithItsMariaDb) {
    w32test::TestMachine machine("network = own\nversion = 98\n");
    SequenceHost host;
    installertest::LayOutMySqlInstallation(machine);
    installertest::InstallerLibrary library;
    library.AdvancedEntry(host.Operations());
    ASSERT_EQ(library.EntryPoint1(nullptr), 1);
    EXPECT_EQ(library.EntryPoint12(nullptr), 1);

    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
    EXPECT_FALSE(installertest::ReadMachineValue(kInstallationKey, "InstalledServicesFlags").found);
    EXPECT_EQ(installertest::ReadMachineValue(kInstallationKey, "SQLServerPort").Number(), 3306u);
    // The running event comes once the Java server's start has returned, after MariaDB answered.
    const std::string log = machine.HostPath("Vornat/bin/stdout.txt");
    EXPECT_TRUE(w32test::WaitUntil([] { return EventExists("VornatRunningEvent"); }, 180000))
        << w32test::ReadHostFile(log);
    EXPECT_TRUE(w32test::WaitUntil(
        [&] {
            return w32test::ReadHostFile(log).find("Database: connected to MariaDB") !=
                   std::string::npos;
        },
        60000))
        << w32test::ReadHostFile(log);
    // Silent: no startup window.
    w32windows::FoundWindow window;
    EXPECT_FALSE(w32windows::FindTopLevelWindow("Vornat Startup", &window));
    HANDLE shutdown = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VornatShutdownEvent");
    ASSERT_NE(shutdown, nullptr);
    SetEvent(shutdown);
    CloseHandle(shutdown);
    EXPECT_TRUE(w32test::WaitUntil([] { return !EventExists("VornatShutdownEvent"); }, 60000));
}

} // namespace
