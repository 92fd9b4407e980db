// A minimal installer host for the Windows build: loads VornatInstallation.dll from its own
// folder as the installer host does, finds the four exports by name and by ordinal, hands over
// an operations table of standard-call functions and drives the exports, on a real 32-bit
// calling convention: the entry points, a page without checks, and the installation sequence on
// a machine whose installation folder holds no programs, with its message boxes answered.
// Prints each failed check and exits with their count.
#include <windows.h>

#include "host_checks.h"
#include "machine_state.h"
#include "message_box_answerer.h"
#include "sequence_fixture.h"

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> texts;
std::map<std::string, LONG> numbers;
int hostOnlyCalls = 0;

void WINAPI HostOnly() {
    ++hostOnlyCalls;
}
const char* WINAPI GetTextVariable(const char* name) {
    return texts[name].c_str();
}
LONG WINAPI GetNumberVariable(const char* name) {
    return numbers[name];
}
void WINAPI SetTextVariable(const char* name, const char* text) {
    texts[name] = text;
}
void WINAPI SetNumberVariable(const char* name, LONG value) {
    numbers[name] = value;
}

typedef LONG(WINAPI* AdvancedEntryFunction)(FARPROC* table);
typedef LONG(WINAPI* WindowFunction)(HWND window);
typedef LONG(WINAPI* OnMessageFunction)(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                        LONG pageNumber);

struct Exports {
    AdvancedEntryFunction advancedEntry;
    WindowFunction entryPoint12;
    WindowFunction entryPoint1;
    OnMessageFunction onMessage;
};

template <class Function> FARPROC Address(Function function) {
    return reinterpret_cast<FARPROC>(function);
}

// A whole run of the sequence takes a few seconds; a stuck one is reported long before CTest's
// limit ends the host.
const DWORD sequenceLimit = 60000;
const char progressCaption[] = "Vornat Installation";
const char serverStatus[] = "Starting Vornat Server. This may take a while. Please wait...";

struct ExpectedBox {
    const char* text;
    const char* status;
};

struct ExpectedService {
    const char* name;
    const char* below;
    const char* dependency;
    // The sequence sets the service's logon account afterwards. Wine's ChangeServiceConfigA then
    // drops the dependencies, which Windows keeps when the call names none.
    bool logonSet;
};

// Each service is created, then fails to start on its missing program, and says so.
struct SequenceCase {
    const char* name;
    LONG database;
    bool installDirEndsWithBackslash;
    const char* servicesFlags;
    ExpectedBox boxes[2];
    ExpectedService services[3];
};

const SequenceCase sequenceCases[] = {
    {"mysql",
     1,
     false,
     "3",
     {{"Couldn't start MySQL server", "Starting MySQL Server..."},
      {"Couldn't start Vornat server", serverStatus}},
     {{"MySQL Server", "mysql\\bin\\mysqld-nt.exe", "", false},
      {"Vornat Server", "bin\\VornatService.exe", "MySQL Server", false}}},
    {"postgresql",
     2,
     true,
     "13",
     {{"Couldn't start IPC-Daemon", "Starting IPC-Daemon. This may take a while. Please wait..."},
      {"Couldn't start Vornat server", serverStatus}},
     {{"ipc-daemon", "psql\\bin\\ipc-daemon.exe \"--service\"", "", true},
      {"postmaster", "psql\\bin\\cygrunsrv.exe", "ipc-daemon", true},
      {"Vornat Server", "bin\\VornatService.exe", "postmaster", false}}},
};

struct ExpectedValue {
    const char* key;
    const char* name;
    const char* value;
};

// What cygrunsrv and ipc-daemon read, kept where the machine's service database keeps its keys.
const ExpectedValue cygwinParameters[] = {
    {"SYSTEM\\CurrentControlSet\\Services\\ipc-daemon\\Parameters", "Debug", "0"},
    {"SYSTEM\\CurrentControlSet\\Services\\ipc-daemon\\Parameters", "TightSecurity", "0"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "StdOut", "/postgres.log"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "StdErr", "/postgres.log"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "AppArgs", "-D /db -i"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "AppPath", "/bin/postmaster"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "Shutdown", "1"},
    {"SYSTEM\\CurrentControlSet\\Services\\postmaster\\Parameters", "TermSig", "2"},
};

std::string Named(const SequenceCase& sequence, const std::string& what) {
    return std::string(sequence.name) + ": " + what;
}

void CheckExports(HMODULE library) {
    const char* names[] = {"AdvancedEntry", "EntryPoint12", "EntryPoint1", "OnMessage"};
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(library, names[ordinal - 1]);
        Check(byName != nullptr, names[ordinal - 1]);
        Check(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)) == byName,
              "an export's ordinal gives the export of its name");
    }
    Check(GetProcAddress(library, "UpdateJavaSecurity") == nullptr,
          "an inner function is not exported");
    for (int id : {111, 112, 114, 115})
        Check(FindResourceA(library, MAKEINTRESOURCEA(id), RT_BITMAP) != nullptr, "a bitmap");
    Check(FindResourceA(library, MAKEINTRESOURCEA(106), RT_DIALOG) != nullptr, "dialog 106");
}

Exports FindExports(HMODULE library) {
    Exports exports;
    exports.advancedEntry =
        reinterpret_cast<AdvancedEntryFunction>(GetProcAddress(library, MAKEINTRESOURCEA(1)));
    exports.entryPoint12 =
        reinterpret_cast<WindowFunction>(GetProcAddress(library, MAKEINTRESOURCEA(2)));
    exports.entryPoint1 =
        reinterpret_cast<WindowFunction>(GetProcAddress(library, MAKEINTRESOURCEA(3)));
    exports.onMessage =
        reinterpret_cast<OnMessageFunction>(GetProcAddress(library, MAKEINTRESOURCEA(4)));
    return exports;
}

void DriveEntryPoints(const Exports& exports, HWND hostWindow) {
    static FARPROC table[14];
    for (auto& operation : table)
        operation = Address(&HostOnly);
    table[10] = Address(&GetTextVariable);
    table[11] = Address(&GetNumberVariable);
    table[12] = Address(&SetTextVariable);
    table[13] = Address(&SetNumberVariable);
    Check(exports.advancedEntry(table) == 1, "AdvancedEntry answers 1");
    // Wine is an NT-family system whose user may install services.
    MessageBoxAnswerer answerer("EntryPoint1", sequenceLimit);
    Check(exports.entryPoint1(hostWindow) == 1, "EntryPoint1 goes on");
    Check(answerer.Finish().empty(), "EntryPoint1 shows no message box");
    CheckEqual("<InstallDir>\\mysql\\bin\\mysqld-nt.exe", texts["<MySQLServiceExe>"],
               "EntryPoint1 names the NT family's MySQL server");
    Check(exports.onMessage(nullptr, WM_COMMAND, IDOK, 0, 5) == 0,
          "OnMessage lets the host go on from a page without checks");
}

void CheckBoxes(const SequenceCase& sequence, const std::vector<AnsweredBox>& boxes,
                HWND hostWindow) {
    CheckEqual("2", std::to_string(boxes.size()), Named(sequence, "message boxes").c_str());
    for (size_t i = 0; i < boxes.size() && i < 2; ++i) {
        const AnsweredBox& box = boxes[i];
        const std::string what = Named(sequence, std::string("box ") + std::to_string(i + 1));
        CheckEqual("Severe", box.caption, (what + " caption").c_str());
        CheckEqual(sequence.boxes[i].text, box.text, (what + " text").c_str());
        CheckEqual(progressCaption, box.ownerCaption, (what + " owner").c_str());
        CheckEqual(sequence.boxes[i].status, box.ownerStatus, (what + " status line").c_str());
        Check(box.ownerOwner == hostWindow,
              (what + ": the progress window belongs to the host's window").c_str());
        Check(!IsWindow(box.owner), (what + ": the progress window is destroyed").c_str());
    }
}

void CheckServices(const SequenceCase& sequence, const SequenceFixture& fixture) {
    for (const char* name : SequenceFixture::productServices) {
        const ExpectedService* expected = nullptr;
        for (const ExpectedService& service : sequence.services)
            if (service.name && lstrcmpA(service.name, name) == 0)
                expected = &service;
        const ServiceConfiguration actual = QueryServiceConfiguration(name);
        const std::string what = Named(sequence, std::string("service ") + name);
        Check(actual.exists == (expected != nullptr), (what + " exists as expected").c_str());
        if (!expected || !actual.exists)
            continue;
        CheckEqual(fixture.InstallDir() + "\\" + expected->below, actual.binaryPath,
                   (what + " program").c_str());
        if (!expected->logonSet || !RunningOnWine())
            CheckEqual(expected->dependency, actual.firstDependency,
                       (what + " dependency").c_str());
        CheckEqual(name, actual.displayName, (what + " display name").c_str());
        Check(actual.type == SERVICE_WIN32_OWN_PROCESS && actual.startType == SERVICE_AUTO_START,
              (what + " is an automatic service of its own process").c_str());
    }
}

void CheckFilesAndValues(const SequenceCase& sequence, const SequenceFixture& fixture) {
    const char* key = SequenceFixture::installationKey;
    CheckEqual(sequence.servicesFlags, LocalMachineValue(key, "InstalledServicesFlags"),
               Named(sequence, "InstalledServicesFlags").c_str());
    CheckEqual("3306", LocalMachineValue(key, "SQLServerPort"),
               Named(sequence, "SQLServerPort").c_str());
    if (sequence.database != 1) {
        for (const ExpectedValue& value : cygwinParameters)
            CheckEqual(value.value, LocalMachineValue(value.key, value.name),
                       Named(sequence, value.name).c_str());
    }
    CheckEqual("security.provider.1=sun.security.provider.Sun\r\n"
               "security.provider.2=com.sun.net.ssl.internal.ssl.Provider\n"
               "#security.provider.2=com.sun.rsajca.Provider\r\n"
               "security.provider.3=com.sun.crypto.provider.SunJCE\r\n",
               FileBytes(fixture.JavaSecurityPath()), Named(sequence, "java.security").c_str());
    Check(!FileExists(fixture.ConflictingLibraryPath()),
          Named(sequence, "the conflicting library leaves lib\\ext").c_str());
    CheckEqual("a conflicting library", FileBytes(fixture.MovedLibraryPath()),
               Named(sequence, "the conflicting library in conflicts").c_str());
}

void RunSequence(const SequenceCase& sequence, const Exports& exports, HWND hostWindow) {
    SequenceFixture fixture(sequence.name);
    texts["<InstallDir>"] =
        fixture.InstallDir() + (sequence.installDirEndsWithBackslash ? "\\" : "");
    texts["<JREHome>"] = fixture.JreHome();
    texts["<JDKHome>"] = "";
    numbers["<Database>"] = sequence.database;
    MessageBoxAnswerer answerer(Named(sequence, "EntryPoint12").c_str(), sequenceLimit);
    Check(exports.entryPoint12(hostWindow) == 1, Named(sequence, "EntryPoint12 answers 1").c_str());
    CheckBoxes(sequence, answerer.Finish(), hostWindow);
    CheckServices(sequence, fixture);
    CheckFilesAndValues(sequence, fixture);
}

} // namespace

int main() {
    HMODULE library = LoadLibraryA("VornatInstallation.dll");
    Check(library != nullptr, "the library loads");
    if (!library)
        return FailureCount();
    CheckExports(library);
    const Exports exports = FindExports(library);
    HWND hostWindow = CreateWindowExA(0, "STATIC", "Library host", WS_OVERLAPPED, 0, 0, 200, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    Check(hostWindow != nullptr, "the host's window is made");
    if (exports.advancedEntry && exports.entryPoint12 && exports.entryPoint1 && exports.onMessage) {
        DriveEntryPoints(exports, hostWindow);
        for (const SequenceCase& sequence : sequenceCases)
            RunSequence(sequence, exports, hostWindow);
    }
    Check(hostOnlyCalls == 0, "the host's own positions are left alone");
    DestroyWindow(hostWindow);
    Check(FreeLibrary(library) != FALSE, "the library is freed");
    return FailureCount();
}
