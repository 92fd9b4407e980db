// The installation sequence end to end on a machine with its own network: the layout command's
// installation with the real database service programs and VornatService, and EntryPoint12 of
// the MySQL service edition, after which MariaDB and the Java server run as the machine's
// services on the installation's fixed ports.
#include "installer_library.h"
#include "sequence_machine.h"
#include "user32/messagebox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using installertest::SequenceHost;

const char kInstallationKey[] = "SOFTWARE\\Ulmanor Software\\Vornat";

void StopService(const char* name) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, name, SERVICE_STOP);
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    scmtest::WaitForState(name, SERVICE_STOPPED, 60000);
}

TEST(InstallationSequenceEndToEnd, MySqlServiceEditionRunsMariaDbAndTheServerAsServices) {
    w32test::TestMachine machine("network = own\n");
    chmod(machine.Prefix().c_str(), 0755);
    w32test::ProgramRun layout = w32test::RunProgram(
        VORNAT_LAYOUT_COMMAND, {"--database", "mysql", "--database-port", "3306"}, "", false, true);
    ASSERT_EQ(layout.code, 0) << layout.out;
    if (!std::filesystem::exists(machine.HostPath("Vornat/mysql/bin/mysqld-nt")))
        GTEST_SKIP() << "the database service programs are not built:\n" << layout.out;
    const std::string security = machine.HostPath("Java/jre/lib/security/java.security");
    std::filesystem::create_directories(std::filesystem::path(security).parent_path());
    w32test::WriteHostFile(security, "security.provider.1=sun.security.provider.Sun\n");
    scmtest::Daemon daemon;
    ASSERT_TRUE(daemon.Ready()) << daemon.Answer();

    SequenceHost host;
    SequenceHost::texts["<InstallDir>"] = "C:\\Vornat";
    SequenceHost::texts["<JREHome>"] = "C:\\Java\\jre";
    SequenceHost::numbers["<Database>"] = 1;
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
    StopService("Vornat Server");
    StopService("MySQL Server");
}

} // namespace
