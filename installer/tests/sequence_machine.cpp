// Test support: the machine of the installation sequence tests, its installation and what its
// services noted.
#include "sequence_machine.h"

#include "user32/messagebox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace installertest {

const char* const kServicePrograms[] = {"mysql\\bin\\mysqld-nt.exe", "psql\\bin\\ipc-daemon.exe",
                                        "psql\\bin\\cygrunsrv.exe", "bin\\VornatService.exe",
                                        "bin\\VornatServer.exe"};
const size_t kServiceProgramCount = sizeof kServicePrograms / sizeof kServicePrograms[0];

namespace {

namespace fs = std::filesystem;

const char kRuntime[] = "Java\\jre";
const char kDevelopmentKit[] = "Java\\jdk";
const char kSecurityText[] = "security.provider.1=sun.security.provider.Sun\n";

std::string HostForm(const std::string& windowsPath) {
    std::string path = windowsPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

void WriteFileAt(const std::string& hostPath, const std::string& content) {
    fs::create_directories(fs::path(hostPath).parent_path());
    w32test::WriteHostFile(hostPath, content);
}

void CreateInstallationKey() {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, &key, nullptr);
    RegCloseKey(key);
}

} // namespace

DWORD RegistryValue::Number() const {
    DWORD number = 0;
    if (data.size() == sizeof number)
        std::memcpy(&number, data.data(), sizeof number);
    return number;
}

SequenceMachine::SequenceMachine(const std::string& config, bool serviceManager,
                                 const std::string& installDir)
    : machine(config) {
    // Services of another account run the programs and write their notes too.
    chmod(machine.Prefix().c_str(), 0755);
    const std::string notes = machine.HostPath("servicetest");
    fs::create_directories(notes);
    chmod(notes.c_str(), 01777);
    w32test::WriteHostFile(notes + "/events", "");
    chmod((notes + "/events").c_str(), 0666);

    installHost_ = machine.HostPath(HostForm(installDir.substr(3)));
    for (const char* program : kServicePrograms)
        InstallProgram(program);
    WriteFileAt(InstallPath("psql\\bin\\postmaster"), "postmaster");
    WriteFileAt(machine.HostPath(HostForm(kRuntime) + "/lib/security/java.security"),
                kSecurityText);
    WriteFileAt(machine.HostPath(HostForm(kDevelopmentKit) + "/jre/lib/security/java.security"),
                kSecurityText);
    fs::create_directories(machine.HostPath(HostForm(kRuntime) + "/lib/ext"));
    CreateInstallationKey();

    SequenceHost::texts["<InstallDir>"] = installDir;
    SequenceHost::texts["<JREHome>"] = std::string("C:\\") + kRuntime;
    SequenceHost::texts["<JDKHome>"] = "";
    SequenceHost::texts["<AdminName>"] = ".\\nobody";
    SequenceHost::texts["<AdminPassword>"] = "secret";
    SequenceHost::numbers["<Database>"] = 1;
    if (!serviceManager)
        return;
    daemon = std::make_unique<scmtest::Daemon>();
    // The account that the database page verified, as an administrator made it.
    EXPECT_TRUE(scmtest::AllowServiceLogon("nobody", "secret"));
}

std::string SequenceMachine::InstallPath(const std::string& below) const {
    return installHost_ + "/" + HostForm(below);
}

void SequenceMachine::InstallProgram(const std::string& below) const {
    const std::string path = InstallPath(below);
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path);
    fs::create_symlink(TEST_SERVICE_PROGRAM, path);
}

void SequenceMachine::RemoveProgram(const std::string& below) const {
    fs::remove(InstallPath(below));
}

void SequenceMachine::AddConflictingLibrary() const {
    w32test::WriteHostFile(machine.HostPath(HostForm(kRuntime) + "/lib/ext/jaxp.jar"), "jaxp");
}

void SequenceMachine::DeferLibraryMove() const {
    AddConflictingLibrary();
    WriteFileAt(InstallPath("conflicts\\jaxp.jar"), "an earlier jaxp");
}

bool SequenceMachine::LibraryMoved() const {
    return !fs::exists(machine.HostPath(HostForm(kRuntime) + "/lib/ext/jaxp.jar")) &&
           w32test::ReadHostFile(InstallPath("conflicts\\jaxp.jar")) == "jaxp";
}

std::string SequenceMachine::RuntimeSecurity() const {
    return w32test::ReadHostFile(
        machine.HostPath(HostForm(kRuntime) + "/lib/security/java.security"));
}

std::string SequenceMachine::DevelopmentKitSecurity() const {
    return w32test::ReadHostFile(
        machine.HostPath(HostForm(kDevelopmentKit) + "/jre/lib/security/java.security"));
}

void SequenceMachine::RemoveInstallationKey() const {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat");
}

std::vector<ProgramStart> SequenceMachine::Starts() const {
    std::istringstream in(w32test::ReadHostFile(machine.HostPath("servicetest/events")));
    std::vector<ProgramStart> starts;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        ProgramStart start;
        std::istringstream fields(line);
        std::string tick;
        std::getline(fields, start.kind, '\t');
        std::getline(fields, start.name, '\t');
        std::getline(fields, tick, '\t');
        std::getline(fields, start.commandLine);
        start.tick = static_cast<DWORD>(std::strtoul(tick.c_str(), nullptr, 10));
        starts.push_back(start);
    }
    return starts;
}

std::string SequenceMachine::StartedServices(const std::string& expected, size_t from) const {
    std::string names;
    w32test::WaitUntil(
        [&] {
            names.clear();
            auto starts = Starts();
            for (size_t i = from; i < starts.size(); ++i)
                if (starts[i].kind == "service")
                    names += starts[i].name + ";";
            return names == expected;
        },
        3000);
    return names;
}

StepWindow::~StepWindow() {
    DestroyWindow(window);
}

std::string StepWindow::Status() const {
    char text[256] = "";
    GetDlgItemTextA(window, 1015, text, sizeof text);
    return text;
}

ServiceSettings SettingsOf(const std::string& service) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle handle = OpenServiceA(manager, service.c_str(), SERVICE_QUERY_CONFIG);
    char buffer[8192];
    DWORD needed = 0;
    auto* q = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    ServiceSettings s;
    if (!handle || !QueryServiceConfigA(handle, q, sizeof buffer, &needed))
        return s;
    s.found = true;
    s.type = q->dwServiceType;
    s.start = q->dwStartType;
    s.errorControl = q->dwErrorControl;
    s.binary = q->lpBinaryPathName;
    for (const char* d = q->lpDependencies; d && *d; d += std::strlen(d) + 1)
        s.dependencies += std::string(d) + ";";
    s.account = q->lpServiceStartName;
    s.displayName = q->lpDisplayName;
    return s;
}

RegistryValue ReadMachineValue(const std::string& key, const std::string& name) {
    RegistryValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
        ERROR_SUCCESS)
        return value;
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(handle, name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(data),
                         &size) == ERROR_SUCCESS) {
        value.found = true;
        value.data.assign(data, size);
    }
    RegCloseKey(handle);
    return value;
}

bool MachineKeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

bool CreateTestService(const std::string& name, const std::string& below,
                       const std::string& displayName, const char* dependencies) {
    // Quoted, so that the test's own services start from a folder with a blank too.
    std::string program = SequenceHost::texts["<InstallDir>"];
    if (program.back() != '\\')
        program += '\\';
    const size_t end = below.find(".exe") + 4;
    const std::string binary = "\"" + program + below.substr(0, end) + "\"" + below.substr(end);
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    scmtest::Handle service = CreateServiceA(
        manager, name.c_str(), (displayName.empty() ? name : displayName).c_str(),
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
        binary.c_str(), nullptr, nullptr, dependencies, nullptr, nullptr);
    return service != nullptr;
}

bool StartTestService(const std::string& name) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    scmtest::Handle service = OpenServiceA(manager, name.c_str(), SERVICE_START);
    return service && StartServiceA(service, 0, nullptr) &&
           scmtest::WaitForState(name, SERVICE_RUNNING);
}

std::string HandleText(HWND window) {
    if (!window)
        return "none";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

std::vector<std::string> SevereBoxes(HWND owner) {
    std::vector<std::string> texts;
    for (const auto& box : msgbox::ReadMessageBoxJournal()) {
        EXPECT_EQ(box.caption, "Severe") << box.text;
        EXPECT_EQ(box.icon, "error") << box.text;
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK}) << box.text;
        EXPECT_EQ(box.owner, HandleText(owner)) << box.text;
        texts.push_back(box.text);
    }
    return texts;
}

} // namespace installertest
