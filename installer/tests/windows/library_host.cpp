// A minimal installer host for the Windows build: loads VornatInstallation.dll from its own
// folder as the installer host does, finds the four exports by name and by ordinal, hands over
// an operations table of standard-call functions and drives the exports, on a real 32-bit
// calling convention: the entry points, a page without checks, and the installation sequence on
// a machine whose installation folder holds no programs, with its message boxes answered.
#include <windows.h>

#include "conformance.h"
#include "machine_state.h"
#include "message_box_answerer.h"
#include "sequence_fixture.h"

#include <map>
#include <string>

namespace {

// The host's installer variables, keyed with their angle brackets, such as "<InstallDir>". They
// outlast a single test, so each test sets those it relies on.
std::map<std::string, std::string> texts;
std::map<std::string, LONG> numbers;
// Must stay 0: the tests check it after driving the exports.
int hostOnlyCalls = 0;

void WINAPI HostOnly() {
    ++hostOnlyCalls;
}
const char* WINAPI GetTextVariable(const char* name) {
    // The pointer belongs to the map's string and holds until that variable is set again. An
    // unknown name gets an empty entry, so the answer is never null.
    return texts[name].c_str();
}
LONG WINAPI GetNumberVariable(const char* name) {
    // An unknown name reads as 0.
    return numbers[name];
}
void WINAPI SetTextVariable(const char* name, const char* text) {
    // The map keeps its own copy, so the caller's buffer need not outlive the call.
    texts[name] = text;
}
void WINAPI SetNumberVariable(const char* name, LONG value) {
    numbers[name] = value;
}

// WINAPI has to match the library's functions: on 32-bit Windows the callee removes the arguments,
// and a mismatch would upset the caller's stack.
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

// Drops the signature, so that functions with different parameters fit into one table; a caller
// has to cast the entry back to its true type.
template <class Function> FARPROC Address(Function function) {
    return reinterpret_cast<FARPROC>(function);
}

// A whole run of the sequence takes a few seconds; a stuck one is reported long before CTest's
// limit ends the host.
const DWORD sequenceLimit = 60000;
const char progressCaption[] = "Vornat Installation";
const char serverStatus[] = "Starting Vornat Server. This may take a while. Please wait...";

// A box's text and the status line that its progress window shows at that moment.
struct ExpectedBox {
    const char* text;
    const char* status;
};

struct ExpectedService {
    const char* name;
    // The path below the installation folder, together with any arguments, since it is compared
    // with the service's whole command.
    const char* below;
    const char* dependency;
    // The sequence sets the service's logon account afterwards. Wine's ChangeServiceConfigA then
    // drops the dependencies, which Windows keeps when the call names none.
    bool logonSet;
};

// Each service is created, then fails to start on its missing program, and says so.
struct SequenceCase {
    // Starts every message of the case and names its fixture.
    const char* name;
    // Handed over as "<Database>". Any value but 1 also has the Cygwin parameters checked.
    LONG database;
    // Has "<InstallDir>" handed over with a trailing backslash; the expected service paths still
    // hold a single one at the join.
    bool installDirEndsWithBackslash;
    const char* servicesFlags;
    // In the order in which they must appear.
    ExpectedBox boxes[2];
    // A case with fewer services leaves the rest zeroed; FindExpected skips those by their null
    // name.
    ExpectedService services[3];
};

// The tests pick their case by position, so the order matters. The dependencies form a chain: in
// the second case Vornat Server needs postmaster, which needs ipc-daemon.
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

// A registry value below HKEY_LOCAL_MACHINE. The comparison is by text, so a DWORD 1 and the
// string "1" both match "1".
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

// Gives "mysql: message boxes", for example, so that a failure shows which case it came from.
std::string Named(const SequenceCase& sequence, const std::string& what) {
    return std::string(sequence.name) + ": " + what;
}

// A comparison of texts, each of which names what it compares.
#define ok_text(expected, actual, what)                                                            \
    do {                                                                                           \
        const std::string expected_ = (expected), actual_ = (actual);                              \
        ok(expected_ == actual_, "%s: expected [%s], got [%s]", std::string(what).c_str(),         \
           expected_.c_str(), actual_.c_str());                                                    \
    } while (0)

// True for a folder as well as for a file.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The library, loaded once and handed the operations table, for every test.
struct Host {
    // Stays loaded once TheHost has it, which keeps the addresses in exports valid for later
    // tests.
    HMODULE library;
    Exports exports;
    HWND window;
};

// Looks up by ordinal alone and leaves null for a missing export; TestExports checks that names
// and ordinals agree.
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

// Null when the library or one of its exports is missing, after saying so.
const Host* TheHost() {
    // Static, so that the table outlives the AdvancedEntry call and stays valid should the library
    // keep the pointer.
    static FARPROC table[14];
    static Host host = {nullptr, {}, nullptr};
    static bool loaded = false;
    if (!loaded) {
        // Set before the attempt, so that a failed load is reported once and not tried again by
        // every test.
        loaded = true;
        host.library = LoadLibraryA("VornatInstallation.dll");
        ok(host.library != nullptr, "the library loads (error %lu)", GetLastError());
        if (!host.library)
            return nullptr;
        host.exports = FindExports(host.library);
        host.window = CreateWindowExA(0, "STATIC", "Library host", WS_OVERLAPPED, 0, 0, 200, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ok(host.window != nullptr, "the host's window is made");
        // Fills all 14 positions first; the four variable functions then replace 10 to 13, which
        // leaves 0 to 9 to HostOnly.
        for (auto& operation : table)
            operation = Address(&HostOnly);
        table[10] = Address(&GetTextVariable);
        table[11] = Address(&GetNumberVariable);
        table[12] = Address(&SetTextVariable);
        table[13] = Address(&SetNumberVariable);
        const Exports& e = host.exports;
        // With an export missing the table is not handed over at all, and the answer below is
        // null.
        if (e.advancedEntry && e.entryPoint12 && e.entryPoint1 && e.onMessage)
            ok(e.advancedEntry(table) == 1, "AdvancedEntry answers 1");
    }
    const Exports& e = host.exports;
    // Worked out on every call, because loaded is true after a failure too, and later callers must
    // get null then as well.
    const bool usable =
        host.library && e.advancedEntry && e.entryPoint12 && e.entryPoint1 && e.onMessage;
    return usable ? &host : nullptr;
}

void TestExports() {
    // Takes a reference of its own. Windows counts them, so the FreeLibrary at the end leaves a
    // library that TheHost loaded in place.
    HMODULE library = LoadLibraryA("VornatInstallation.dll");
    ok(library != nullptr, "the library loads (error %lu)", GetLastError());
    if (!library)
        return;
    const char* names[] = {"AdvancedEntry", "EntryPoint12", "EntryPoint1", "OnMessage"};
    // The ordinals start at 1 and the array at 0, so ordinal 2 belongs to names[1],
    // "EntryPoint12".
    for (int ordinal = 1; ordinal <= 4; ++ordinal) {
        FARPROC byName = GetProcAddress(library, names[ordinal - 1]);
        ok(byName != nullptr, "%s is exported", names[ordinal - 1]);
        ok(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)) == byName, "ordinal %d gives %s",
           ordinal, names[ordinal - 1]);
    }
    ok(GetProcAddress(library, "UpdateJavaSecurity") == nullptr,
       "an inner function is not exported");
    for (int id : {111, 112, 114, 115})
        ok(FindResourceA(library, MAKEINTRESOURCEA(id), RT_BITMAP) != nullptr, "bitmap %d", id);
    ok(FindResourceA(library, MAKEINTRESOURCEA(106), RT_DIALOG) != nullptr, "dialog 106");
    ok(FreeLibrary(library) != FALSE, "the library is freed");
}

void TestEntryPoint1AndPages() {
    const Host* host = TheHost();
    if (!host)
        return;
    // Wine is an NT-family system whose user may install services.
    MessageBoxAnswerer answerer("EntryPoint1", sequenceLimit);
    // The answerer has to exist before this call: a message box blocks the calling thread until it
    // is answered.
    ok(host->exports.entryPoint1(host->window) == 1, "EntryPoint1 goes on");
    ok(answerer.Finish().empty(), "EntryPoint1 shows no message box");
    // The expected text holds the literal "<InstallDir>": the variable is stored with the
    // placeholder unexpanded.
    ok_text("<InstallDir>\\mysql\\bin\\mysqld-nt.exe", texts["<MySQLServiceExe>"],
            "EntryPoint1 names the NT family's MySQL server");
    ok(host->exports.onMessage(nullptr, WM_COMMAND, IDOK, 0, 5) == 0,
       "OnMessage lets the host go on from a page without checks");
    ok(hostOnlyCalls == 0, "the host's own positions are left alone");
}

// Expects the boxes of a finished run, as the last check wants the progress window gone by then.
void CheckBoxes(const SequenceCase& sequence, const std::vector<AnsweredBox>& boxes,
                HWND hostWindow) {
    ok_text("2", std::to_string(boxes.size()), Named(sequence, "message boxes"));
    // Bounded by both counts: a box that never came is not read, and a third has no expectation to
    // compare with. The count check above reports either.
    for (size_t i = 0; i < boxes.size() && i < 2; ++i) {
        const AnsweredBox& box = boxes[i];
        const std::string what = Named(sequence, "box " + std::to_string(i + 1));
        ok_text("Severe", box.caption, what + " caption");
        ok_text(sequence.boxes[i].text, box.text, what + " text");
        ok_text(progressCaption, box.ownerCaption, what + " owner");
        ok_text(sequence.boxes[i].status, box.ownerStatus, what + " status line");
        ok(box.ownerOwner == hostWindow, "%s: the progress window belongs to the host's window",
           what.c_str());
        // The owner's handle was noted while the box was up; it must no longer name a window now
        // that the sequence has returned.
        ok(!IsWindow(box.owner), "%s: the progress window is destroyed", what.c_str());
    }
}

// Null means that the case expects no service of this name.
const ExpectedService* FindExpected(const SequenceCase& sequence, const char* name) {
    for (const ExpectedService& service : sequence.services)
        if (service.name && lstrcmpA(service.name, name) == 0)
            return &service;
    return nullptr;
}

void CheckServices(const SequenceCase& sequence, const SequenceFixture& fixture) {
    // Goes through the fixture's list and not the case's own, so that a service the case does not
    // expect is reported when it exists.
    for (const char* name : SequenceFixture::productServices) {
        const ExpectedService* expected = FindExpected(sequence, name);
        const ServiceConfiguration actual = QueryServiceConfiguration(name);
        const std::string what = Named(sequence, std::string("service ") + name);
        ok(actual.exists == (expected != nullptr), "%s %s", what.c_str(),
           expected ? "is created" : "is not created");
        if (!expected || !actual.exists)
            continue;
        // The folder comes from the fixture, without the backslash that the case may have added to
        // "<InstallDir>".
        ok_text(fixture.InstallDir() + "\\" + expected->below, actual.binaryPath,
                what + " program");
        // Wine's ChangeServiceConfigA drops a service's dependencies when it names none, where
        // Windows keeps them; the sequence sets the PostgreSQL services' account so.
        todo_wine_if(expected->logonSet && *expected->dependency)
            ok_text(expected->dependency, actual.firstDependency, what + " dependency");
        // The display name has to equal the service's name.
        ok_text(name, actual.displayName, what + " display name");
        ok(actual.type == SERVICE_WIN32_OWN_PROCESS && actual.startType == SERVICE_AUTO_START,
           "%s is an automatic service of its own process", what.c_str());
    }
}

void CheckFilesAndValues(const SequenceCase& sequence, const SequenceFixture& fixture) {
    const char* key = SequenceFixture::installationKey;
    ok_text(sequence.servicesFlags, LocalMachineValue(key, "InstalledServicesFlags"),
            Named(sequence, "InstalledServicesFlags"));
    ok_text("3306", LocalMachineValue(key, "SQLServerPort"), Named(sequence, "SQLServerPort"));
    if (sequence.database != 1) {
        for (const ExpectedValue& value : cygwinParameters)
            ok_text(value.value, LocalMachineValue(value.key, value.name),
                    Named(sequence, value.name));
    }
    // Line endings are part of the comparison: the second line ends in a bare newline, the others
    // in a carriage return and newline.
    ok_text("security.provider.1=sun.security.provider.Sun\r\n"
            "security.provider.2=com.sun.net.ssl.internal.ssl.Provider\n"
            "#security.provider.2=com.sun.rsajca.Provider\r\n"
            "security.provider.3=com.sun.crypto.provider.SunJCE\r\n",
            conformance::ReadWholeFile(fixture.JavaSecurityPath()),
            Named(sequence, "java.security"));
    ok(!FileExists(fixture.ConflictingLibraryPath()), "%s",
       Named(sequence, "the conflicting library leaves lib\\ext").c_str());
    // Comparing the content shows that the library itself was moved, not just that a file of its
    // name exists.
    ok_text("a conflicting library", conformance::ReadWholeFile(fixture.MovedLibraryPath()),
            Named(sequence, "the conflicting library in conflicts"));
}

// Sets up the folders and variables, runs EntryPoint12 and then reads the machine back. The order
// matters: the library fetches its variables during the call, and the services and files are
// checked only after it returns.
void RunSequence(const SequenceCase& sequence) {
    const Host* host = TheHost();
    if (!host)
        return;
    // Has to stay in scope until the last check, as the checks ask it for the paths.
    SequenceFixture fixture(sequence.name);
    texts["<InstallDir>"] =
        fixture.InstallDir() + (sequence.installDirEndsWithBackslash ? "\\" : "");
    texts["<JREHome>"] = fixture.JreHome();
    // Set explicitly, since the map keeps values from earlier tests.
    texts["<JDKHome>"] = "";
    numbers["<Database>"] = sequence.database;
    MessageBoxAnswerer answerer(Named(sequence, "EntryPoint12").c_str(), sequenceLimit);
    ok(host->exports.entryPoint12(host->window) == 1, "%s",
       Named(sequence, "EntryPoint12 answers 1").c_str());
    // Finish comes after EntryPoint12 has returned, so the list covers the whole run.
    CheckBoxes(sequence, answerer.Finish(), host->window);
    CheckServices(sequence, fixture);
    CheckFilesAndValues(sequence, fixture);
    // The count runs over all tests of this process, so a stray call in an earlier one shows here
    // too.
    ok(hostOnlyCalls == 0, "the host's own positions are left alone");
}

void TestMySqlSequence() {
    RunSequence(sequenceCases[0]);
}

void TestPostgreSqlSequence() {
    RunSequence(sequenceCases[1]);
}

const conformance::Test tests[] = {
    {"exports", TestExports},
    {"entry_point1_and_pages", TestEntryPoint1AndPages},
    {"sequence_mysql", TestMySqlSequence},
    {"sequence_postgresql", TestPostgreSqlSequence},
};

} // namespace

int main(int argc, char** argv) {
    return conformance::Main(argc, argv, tests);
}
