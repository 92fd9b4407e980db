// Test support: the end-to-end runs' installation, console page and host user.
#include "end_to_end_installation.h"

#include "host_table.h"
#include "scm_testing.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace installertest {

namespace {

// MariaDB's socket and pid file lie in a short folder below /tmp, outside the machine, named in
// the layout's my.ini; the folders of this test run are removed when the test program ends.
std::vector<std::string>& ShortFolders() {
    // Built at the first call, which comes before the atexit registration. Exit handlers and
    // static destructors run in reverse order, so the list still exists when RemoveShortFolders
    // reads it.
    static std::vector<std::string> folders;
    return folders;
}

void RemoveShortFolders() {
    // With an error code remove_all does not throw on a file system error; an exception leaving an
    // exit handler would end the program abnormally.
    std::error_code ignored;
    for (const std::string& folder : ShortFolders())
        std::filesystem::remove_all(folder, ignored);
}

void RememberShortFolder(const w32test::TestMachine& machine) {
    const std::string ini = w32test::ReadHostFile(machine.HostPath("Vornat/mysql/my.ini"));
    const std::string key = "socket=/tmp/w32mysql-";
    const size_t at = ini.find(key);
    if (at == std::string::npos)
        return;
    // Searching behind the whole key skips the slashes of "/tmp/" and finds the one that ends the
    // folder's name.
    const size_t end = ini.find('/', at + key.size());
    if (end == std::string::npos)
        return;
    // Only the first folder registers the handler, which then removes them all.
    if (ShortFolders().empty())
        std::atexit(RemoveShortFolders);
    // The 7 is the length of "socket=". For "socket=/tmp/w32mysql-ab12/s" at position 0, end is 25
    // and the 18 characters "/tmp/w32mysql-ab12" are kept.
    ShortFolders().push_back(ini.substr(at + 7, end - at - 7));
}

} // namespace

// A failed layout is reported but does not stop the function; the result tells whether a database
// program of either kind is there. The port passed on is the one ConsolePage asks.
bool LayOutInstallation(const w32test::TestMachine& machine,
                        const std::vector<std::string>& options) {
    // Services of another account reach the installation through the prefix.
    chmod(machine.Prefix().c_str(), 0755);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--https-port", std::to_string(kConsolePort)});
    w32test::ProgramRun layout = w32test::RunProgram(VORNAT_LAYOUT_COMMAND, args, "", false, true);
    EXPECT_EQ(layout.code, 0) << layout.out;
    RememberShortFolder(machine);
    const std::string security = machine.HostPath("Java/jre/lib/security/java.security");
    std::filesystem::create_directories(std::filesystem::path(security).parent_path());
    w32test::WriteHostFile(security, "security.provider.1=sun.security.provider.Sun\n");
    HostTable<0>::texts["<InstallDir>"] = "C:\\Vornat";
    HostTable<0>::texts["<JREHome>"] = "C:\\Java\\jre";
    return std::filesystem::exists(machine.HostPath("Vornat/mysql/bin/mysqld-nt")) ||
           std::filesystem::exists(machine.HostPath("Vornat/psql/bin/cygrunsrv"));
}

bool LayOutMySqlInstallation(const w32test::TestMachine& machine) {
    HostTable<0>::numbers["<Database>"] = 1;
    return LayOutInstallation(machine, {"--database", "mysql", "--database-port", "3306"});
}

// Gives "" when the fetch fails or takes over ten seconds. An HTTP error page still counts as a
// page, since curl is not told to fail on it.
std::string ConsolePage() {
    const std::string address = "https://127.0.0.1:" + std::to_string(kConsolePort) + "/login.jsp";
    w32test::ProgramRun fetch = w32test::RunProgram(
        W32_TOOL_PATH, {"network", "exec", "--", "curl", "-k", "-s", "--max-time", "10", address});
    return fetch.code == 0 ? fetch.out : "";
}

// An empty text would be found at once, even in the "" of a failed fetch.
bool ConsoleShows(const std::string& text, int limitMs) {
    return w32test::WaitUntil([&] { return ConsolePage().find(text) != std::string::npos; },
                              limitMs);
}

// The answer comes from the state reached, not from the control call.
bool StopService(const char* name, int limitMs) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, name, SERVICE_STOP);
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    return scmtest::WaitForState(name, SERVICE_STOPPED, limitMs);
}

HostUser::HostUser(const std::string& name) : name_(name) {
    // Fails when the account already exists; made_ then stays false and the destructor leaves that
    // account alone.
    made_ = w32test::RunProgram("/usr/sbin/useradd", {"-M", "-r", "-s", "/usr/sbin/nologin", name})
                .code == 0;
}

HostUser::~HostUser() {
    if (!made_)
        return;
    // The processes go first and are waited for, because userdel refuses an account that is still
    // in use. pgrep returns nonzero once none is left.
    w32test::RunProgram("/usr/bin/pkill", {"-KILL", "-u", name_});
    w32test::WaitUntil([&] {
        return w32test::RunProgram("/usr/bin/pgrep", {"-u", name_}).code != 0;
    });
    w32test::RunProgram("/usr/sbin/userdel", {name_});
}

bool HostUser::Runs(const std::string& program) const {
    return w32test::RunProgram("/usr/bin/pgrep", {"-u", name_, "-x", program}).code == 0;
}

} // namespace installertest
