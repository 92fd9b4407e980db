// Test support: a machine laid out for the installation sequence. An installation folder whose
// service programs (mysqld-nt, ipc-daemon, cygrunsrv, VornatService) and VornatServer are the
// test service, a Java runtime and development kit with their security files, the installation
// key, the host's variables, and the machine's service manager on the NT family.
#pragma once

#include "host_table.h"
#include "scm_testing.h"
#include "testmachine.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace installertest {

using SequenceHost = HostTable<0>;

// The status lines of the progress window.
inline constexpr char kUpdating[] = "Updating Java security settings...";
inline constexpr char kInstallingMySql[] = "Installing MySQL Server service...";
inline constexpr char kStartingMySql[] = "Starting MySQL Server...";
inline constexpr char kInstallingIpcDaemon[] = "Installing IPC-Daemon service...";
inline constexpr char kInstallingPostmaster[] = "Installing PostgreSQL Server service...";
inline constexpr char kStartingIpcDaemon[] =
    "Starting IPC-Daemon. This may take a while. Please wait...";
inline constexpr char kStartingPostmaster[] =
    "Starting PostgreSQL Server. This may take a while. Please wait...";
inline constexpr char kInstallingServer[] = "Installing Vornat Server service...";
inline constexpr char kStartingVornat[] =
    "Starting Vornat Server. This may take a while. Please wait...";
inline constexpr char kStartingServer[] = "Starting server...";

// What the test service noted at a start: "service" with its service name, or "program".
struct ProgramStart {
    std::string kind, name;
    DWORD tick = 0; // the machine's GetTickCount
    std::string commandLine;
};

// A service's configuration as the manager answers it.
struct ServiceSettings {
    bool found = false;
    DWORD type = 0, start = 0, errorControl = 0;
    std::string binary, dependencies, account, displayName; // dependencies "a;b;"
};

// A registry value below HKEY_LOCAL_MACHINE.
struct RegistryValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::string data;
    DWORD Number() const;
};

// The test service's program names below the installation folder.
extern const char* const kServicePrograms[];
extern const size_t kServiceProgramCount;

class SequenceMachine {
  public:
    // A machine of the configuration with an installation in installDir ("C:\\Vornat"); the
    // manager runs when serviceManager is true. The host's variables are set for MySQL, without
    // a development kit.
    SequenceMachine(const std::string& config, bool serviceManager,
                    const std::string& installDir = "C:\\Vornat");

    w32test::TestMachine machine;
    std::unique_ptr<scmtest::Daemon> daemon;
    SequenceHost host;

    // The host path of a path below the installation folder ("bin\\VornatService.exe").
    std::string InstallPath(const std::string& below) const;
    // Puts the test service at the path below the installation folder, or takes it away.
    void InstallProgram(const std::string& below) const;
    void RemoveProgram(const std::string& below) const;
    // A conflicting library in the runtime's lib\ext, and one of the same name already in the
    // conflicts folder, which leaves the move for the next restart.
    void AddConflictingLibrary() const;
    void DeferLibraryMove() const;
    bool LibraryMoved() const;
    // The security files of the runtime and of the development kit.
    std::string RuntimeSecurity() const;
    std::string DevelopmentKitSecurity() const;
    void RemoveInstallationKey() const;

    std::vector<ProgramStart> Starts() const;
    // The services that noted a start, in their order, as "a;b;", from the from'th note on. A
    // service notes its start just after the manager's start request returns, so this waits a
    // moment for the expected names.
    std::string StartedServices(const std::string& expected, size_t from = 0) const;

  private:
    std::string installHost_;
};

// A progress window, which a test's fixture creates once its machine is there, for a service
// step to run in; destroyed with the object.
class StepWindow {
  public:
    StepWindow() = default;
    ~StepWindow();
    StepWindow(const StepWindow&) = delete;
    StepWindow& operator=(const StepWindow&) = delete;

    // Runs the step and notes how long it took on the machine's clock.
    template <class Step> bool Run(Step step) {
        const DWORD start = GetTickCount();
        const bool result = step(window);
        elapsed = GetTickCount() - start;
        return result;
    }
    std::string Status() const;

    HWND window = nullptr;
    DWORD elapsed = 0;
};

ServiceSettings SettingsOf(const std::string& service);
RegistryValue ReadMachineValue(const std::string& key, const std::string& name);
bool MachineKeyExists(const std::string& key);

// Creates a service that runs the program at the path below "<InstallDir>", on
// demand, under LocalSystem, shown under displayName (the service's own name when empty).
bool CreateTestService(const std::string& name, const std::string& below,
                       const std::string& displayName = "", const char* dependencies = nullptr);
bool StartTestService(const std::string& name);

// The texts of the message boxes shown so far, each checked to be a "Severe" error owned by the
// window.
std::vector<std::string> SevereBoxes(HWND owner);
std::string HandleText(HWND window);

} // namespace installertest
