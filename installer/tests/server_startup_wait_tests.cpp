// The wait at Finish for the server's first start, through page 12 on machines whose clock runs
// twenty times fast: the console address, the ends of the wait (the service running, the
// standalone server's banner, the stall and the overall limit, the quit message, a server not
// starting at all), the log view's scrolling, and the page answering while it waits.
#include "InstallerState.h"
#include "ServiceControl.h"
#include "WebConsole.h"
#include "WizardPages.h"
#include "row_name.h"
#include "sequence_machine.h"
#include "shell32/shelljournal.h"
#include "user32/messagebox.h"

#include "host/machine.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNAT_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VORNAT_LEAK_CHECKED)
#define VORNAT_LEAK_CHECKED 1
#endif
#if VORNAT_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

namespace fs = std::filesystem;
using installertest::SequenceHost;
using installertest::SequenceMachine;

const char kServer[] = "Vornat Server";
const char kServerProgram[] = "bin\\VornatService.exe";

// The machine starts slow, so that the manager's limit for a service to connect is three real
// seconds; the test process then runs twenty times fast.
const char kStartConfig[] = "clock = 10\nopener = none\n";
const char kWaitConfig[] = "clock = 20\nopener = none\n";

const DWORD kStallLimit = 180000;
const DWORD kOverallLimit = 600000;
// Machine time a wait may take beyond its due end: a few passes of 250 ms and their work, and
// three real seconds of a loaded host; less than a wrong limit would add.
const DWORD kSlack = 60000;
// Between two lines a growing log gets.
const DWORD kGrowthPause = 10000;

const char kWaitingForDatabase[] = "Waiting for database server to finalize initialization...";
const char kWaitingForServer[] =
    "Waiting for Vornat server to start up. This may take several minutes. Please wait...";
const char kServiceNotStarting[] = "The server is not starting up. Try starting the server from "
                                   "Control Panel -> Administrator Tools -> Services";
const char kStandaloneNotStarting[] = "The server is not starting up.";
const char kStalled[] =
    "The server failed to start up. Please send a C:\\Vornat\\bin\\serverlog.txt to "
    "support@example.com";
const char kTooLong[] = "The server failed to start or the startup took more than ten minutes.";
const char kBanner[] = "[INFO,STDOUT] JBoss (MX MicroKernel) [3.2.3] Started in 42s:17ms\r\n";

const int kFinish = 1;
const int kPageText = 12;
const int kOpenConsole = 55;
const int kLogView = 57;

// The page as a posted probe finds it while the wait runs.
const UINT kProbe = WM_APP + 1;
struct PageSeen {
    std::atomic<bool> answered{false};
    bool finishEnabled = true, boxEnabled = true, viewVisible = false;
    std::string pageText, viewText;
};
PageSeen pageSeen;

std::string ControlText(HWND page, int id) {
    char text[4096] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != kProbe)
        return message == WM_INITDIALOG;
    pageSeen.finishEnabled = IsWindowEnabled(GetDlgItem(page, kFinish)) != FALSE;
    pageSeen.boxEnabled = IsWindowEnabled(GetDlgItem(page, kOpenConsole)) != FALSE;
    pageSeen.viewVisible = IsWindowVisible(GetDlgItem(page, kLogView)) != FALSE;
    pageSeen.pageText = ControlText(page, kPageText);
    pageSeen.viewText = ControlText(page, kLogView);
    pageSeen.answered = true;
    return TRUE;
}

// Page 12 of the host's wizard, entered with the console check box ticked.
class FinishPage {
  public:
    FinishPage() {
        pageSeen.answered = false;
        page_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(12), nullptr,
                                   PageProcedure, 0);
        EXPECT_NE(page_, nullptr);
        DispatchPageMessage(page_, WM_INITDIALOG, 0, 12);
        CheckDlgButton(page_, kOpenConsole, BST_CHECKED);
    }
    ~FinishPage() { DestroyWindow(page_); }
    FinishPage(const FinishPage&) = delete;
    FinishPage& operator=(const FinishPage&) = delete;

    // Presses Finish; the machine milliseconds until the page returned.
    DWORD Finish() {
        start = GetTickCount();
        EXPECT_EQ(DispatchPageMessage(page_, WM_COMMAND, MAKEWPARAM(kFinish, 0), 12), 0);
        return GetTickCount() - start;
    }
    HWND Page() const { return page_; }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(page_, id)) != FALSE; }
    bool Visible(int id) const { return IsWindowVisible(GetDlgItem(page_, id)) != FALSE; }
    std::string Text(int id) const { return ControlText(page_, id); }
    LRESULT View(UINT message) const { return SendDlgItemMessageA(page_, kLogView, message, 0, 0); }

    DWORD start = 0;

  private:
    HWND page_ = nullptr;
};

// Runs an action on a thread of its own after a pause of machine time.
class Later {
  public:
    Later(DWORD pauseMs, std::function<void()> action)
        : thread_([pauseMs, action] {
              Sleep(pauseMs);
              action();
          }) {}
    ~Later() { thread_.join(); }
    Later(const Later&) = delete;
    Later& operator=(const Later&) = delete;

  private:
    std::thread thread_;
};

void AppendHostFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Appends a line to the server log every kGrowthPause, lines times or (-1) until it is stopped.
class GrowingLog {
  public:
    GrowingLog(std::string path, int lines) : path_(std::move(path)) {
        lastWrite_ = GetTickCount();
        thread_ = std::thread([this, lines] {
            for (int line = 1; lines < 0 || line <= lines; ++line) {
                Sleep(kGrowthPause);
                if (stop_)
                    return;
                AppendHostFile(path_, "line " + std::to_string(line) + "\r\n");
                lastWrite_ = GetTickCount();
            }
        });
    }
    ~GrowingLog() {
        stop_ = true;
        thread_.join();
    }
    GrowingLog(const GrowingLog&) = delete;
    GrowingLog& operator=(const GrowingLog&) = delete;

    // The tick of the last line written, or of the start when none was.
    DWORD LastWrite() const { return lastWrite_; }

  private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<DWORD> lastWrite_{0};
    std::thread thread_;
};

int CountServerProcesses() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        count += lstrcmpiA(entry.szExeFile, "VornatService.exe") == 0;
    CloseHandle(snapshot);
    return count;
}

bool ServerProcessEnded() {
    return w32test::WaitUntil([] { return CountServerProcesses() == 0; }, 5000);
}

bool ServerProcessStillRuns() {
    Sleep(2000); // machine time in which an ending would show
    return CountServerProcesses() == 1;
}

// bin\VornatService.exe run as a plain program, as the process the standalone edition ends.
class ServerProgram {
  public:
    ServerProgram() {
        std::string line = std::string("\"C:\\Vornat\\") + kServerProgram + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &info_) != FALSE;
        EXPECT_TRUE(started_) << GetLastError();
        EXPECT_TRUE(w32test::WaitUntil([] { return CountServerProcesses() == 1; }));
    }
    ~ServerProgram() {
        if (!started_)
            return;
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 10000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

  private:
    PROCESS_INFORMATION info_ = {};
    bool started_ = false;
};

// An installed machine of either edition whose bin\VornatService.exe is the start-pending
// service; the service edition has the machine's manager. The installation step left the
// server started and the host's HTTPS port at 443.
class WaitMachine {
  public:
    explicit WaitMachine(bool ntFamily) : m(kStartConfig, ntFamily) {
        serviceApi = ServiceApi{};
        installerState =
            InstallerState{m.host.Operations(), nullptr, ntFamily, 3306, true, false, false, false};
        SequenceHost::numbers["<HttpsPort>"] = 443;
        const std::string program = m.InstallPath(kServerProgram);
        fs::remove(program);
        fs::copy_file(STARTUP_SERVICE_PROGRAM, program);
        if (ntFamily) {
            EXPECT_TRUE(m.daemon->Ready()) << m.daemon->Answer();
        }
    }

    void CreateServer() const {
        ASSERT_TRUE(installertest::CreateTestService(kServer, kServerProgram));
    }
    // Created and started: it reports start pending until MakeServiceRun.
    void StartServer() const {
        CreateServer();
        scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        scmtest::Handle service = OpenServiceA(manager, kServer, SERVICE_START);
        ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
        ASSERT_TRUE(scmtest::WaitForState(kServer, SERVICE_START_PENDING));
    }
    void MakeServiceRun() const {
        w32test::WriteHostFile(m.machine.HostPath("servicetest/running"), "");
    }
    void RunFast() {
#if VORNAT_LEAK_CHECKED
        // The platform keeps the configuration it replaces, for readers that may still hold it.
        __lsan_ignore_object(&host::Machine());
#endif
        m.machine.Configure(kWaitConfig);
    }

    std::string LogPath() const {
        return m.InstallPath("bin\\serverlog.txt");
    }
    void WriteLog(const char* text) const {
        if (text)
            w32test::WriteHostFile(LogPath(), text);
    }
    void AppendLog(const std::string& text) const {
        AppendHostFile(LogPath(), text);
    }
    std::string Log() const {
        return w32test::ReadHostFile(LogPath());
    }

    SequenceMachine m;
};

std::vector<std::string> Consoles() {
    std::vector<std::string> addresses;
    for (const auto& record : shell::ReadShellJournal()) {
        EXPECT_EQ(record.verb, "open");
        EXPECT_EQ(record.parameters, "");
        EXPECT_EQ(record.directory, "");
        EXPECT_EQ(record.show, SW_SHOWMAXIMIZED);
        addresses.push_back(record.file);
    }
    return addresses;
}

// The one box shown, checked to be an error with OK owned by the page.
void ExpectOneBox(HWND page, const std::string& text, const std::string& caption) {
    auto boxes = msgbox::ReadMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    EXPECT_EQ(boxes[0].owner, installertest::HandleText(page));
}

// The view holds the log as it was at some moment: a beginning of it that is not empty.
::testing::AssertionResult ShowsTheLogSoFar(const std::string& view, const std::string& log) {
    if (!view.empty() && log.compare(0, view.size(), view) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the view shows \"" << view << "\" of the log \"" << log << "\"";
}

// Finish and the check box stay disabled after every wait, and the log view stays in sight.
void ExpectPageLocked(const FinishPage& page) {
    EXPECT_FALSE(page.Enabled(kFinish));
    EXPECT_FALSE(page.Enabled(kOpenConsole));
    EXPECT_TRUE(page.Visible(kLogView));
    EXPECT_EQ(page.Text(kPageText), kWaitingForServer);
}

struct AddressCase {
    const char* name;
    LONG port;
    const char* address;
};

const AddressCase kAddressCases[] = {
    {"DefaultPortLeftOut", 443, "https://127.0.0.1/login.jsp"},
    {"OtherPortNamed", 8443, "https://127.0.0.1:8443/login.jsp"},
    {"PortJustAboveTheDefault", 444, "https://127.0.0.1:444/login.jsp"},
    {"LowPort", 80, "https://127.0.0.1:80/login.jsp"},
};

void PrintTo(const AddressCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ConsoleAddress, NamesThePortUnlessItIs443) {
    const AddressCase& c = GetParam();
    w32test::TestMachine machine("opener = none\n");
    installertest::HostTable<1> host;
    installerState.hostOperations = host.Operations();
    host.numbers["<HttpsPort>"] = c.port;
    OpenWebConsole();
    EXPECT_EQ(Consoles(), std::vector<std::string>{c.address});
    EXPECT_EQ(host.calls, std::vector<std::string>{"GetNumberVariable <HttpsPort>"});
}

INSTANTIATE_TEST_SUITE_P(Ports, ConsoleAddress, ::testing::ValuesIn(kAddressCases),
                         installertest::RowName());

// ---- Failures: the stall and the overall limit -------------------------------------------

enum class Failure { Stalled, TooLong };

struct FailureCase {
    const char* name;
    bool ntFamily;
    const char* firstLog; // the log at Finish; null when there is none yet
    int lines;            // lines the log grows by afterwards, -1 until the wait ends
    Failure failure;
};

// clang-format off
const FailureCase kFailureCases[] = {
    {"ServiceLogGrowsWithoutTheServiceRunning", true, nullptr, -1, Failure::TooLong},
    {"ServiceLogStopsGrowing", true, nullptr, 3, Failure::Stalled},
    {"ServiceLogNeverAppears", true, nullptr, 0, Failure::Stalled},
    {"StandaloneLogGrowsWithoutTheBanner", false, "starting\r\n", -1, Failure::TooLong},
    {"StandaloneLogStopsGrowing", false, "starting\r\n", 3, Failure::Stalled},
    {"StandaloneLogNeverGrows", false, "starting\r\n", 0, Failure::Stalled},
    {"StandaloneLogStaysEmpty", false, "", 0, Failure::Stalled},
};
// clang-format on

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WaitFailure, EndsVornatServiceAndTellsTheUser) {
    const FailureCase& c = GetParam();
    WaitMachine machine(c.ntFamily);
    if (c.ntFamily)
        machine.StartServer();
    machine.WriteLog(c.firstLog);
    if (HasFatalFailure())
        return;
    machine.RunFast();
    std::unique_ptr<ServerProgram> program;
    if (!c.ntFamily)
        program = std::make_unique<ServerProgram>();
    FinishPage page;
    DWORD lastWrite = 0, elapsed = 0;
    {
        GrowingLog log(machine.LogPath(), c.lines);
        elapsed = page.Finish();
        lastWrite = log.LastWrite();
    }
    const DWORD end = page.start + elapsed;
    if (c.failure == Failure::TooLong) {
        EXPECT_GE(elapsed, kOverallLimit);
        EXPECT_LT(elapsed, kOverallLimit + kSlack);
        ExpectOneBox(page.Page(), kTooLong, "Vornat");
    } else {
        EXPECT_GT(end - lastWrite, kStallLimit);
        EXPECT_LT(end - lastWrite, kStallLimit + kSlack);
        ExpectOneBox(page.Page(), kStalled, "Vornat installation");
    }
    EXPECT_TRUE(ServerProcessEnded());
    EXPECT_TRUE(Consoles().empty());
    ExpectPageLocked(page);
    // The view shows the log as it last changed; an empty or missing one never replaced the text.
    // An endless log may have grown once more after the last look.
    const std::string log = machine.Log();
    if (log.empty()) {
        EXPECT_EQ(page.Text(kLogView), kWaitingForDatabase);
    } else if (c.lines < 0) {
        EXPECT_TRUE(ShowsTheLogSoFar(page.Text(kLogView), log));
    } else {
        EXPECT_EQ(page.Text(kLogView), log);
    }
}

INSTANTIATE_TEST_SUITE_P(FastClock, WaitFailure, ::testing::ValuesIn(kFailureCases),
                         installertest::RowName());

// ---- The server ready ------------------------------------------------------------------

struct ReadyCase {
    const char* name;
    bool ntFamily;
    const char* firstLog; // null when there is none at Finish
    bool logGrows;        // a line every kGrowthPause until the wait ends
    DWORD readyAfter;     // machine ms after Finish: the service runs, or the banner is written
};

// clang-format off
const ReadyCase kReadyCases[] = {
    {"ServiceRunningAtFinish", true, nullptr, false, 0},
    {"ServiceRunsBeforeItsLogAppears", true, nullptr, false, 20000},
    {"ServiceRunsWhileItsLogGrows", true, nullptr, true, 60000},
    {"ServiceRunsAfterItsLogStopped", true, "starting\r\n", false, 120000},
    {"StandaloneBannerAtFinish", false, kBanner, false, 0},
    {"StandaloneBannerWrittenAsTheLogGrows", false, "starting\r\n", true, 60000},
};
// clang-format on

void PrintTo(const ReadyCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitReady : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(WaitReady, OpensTheConsoleAndEndsNothing) {
    const ReadyCase& c = GetParam();
    WaitMachine machine(c.ntFamily);
    SequenceHost::numbers["<HttpsPort>"] = 8443;
    if (c.ntFamily)
        machine.StartServer();
    machine.WriteLog(c.firstLog);
    if (HasFatalFailure())
        return;
    machine.RunFast();
    std::unique_ptr<ServerProgram> program;
    if (!c.ntFamily)
        program = std::make_unique<ServerProgram>();
    auto becomeReady = [&] {
        if (c.ntFamily)
            machine.MakeServiceRun();
        else
            machine.AppendLog(kBanner);
    };
    if (c.readyAfter == 0 && c.ntFamily)
        becomeReady();
    FinishPage page;
    DWORD elapsed = 0;
    {
        std::unique_ptr<GrowingLog> log;
        if (c.logGrows)
            log = std::make_unique<GrowingLog>(machine.LogPath(), -1);
        std::unique_ptr<Later> ready;
        if (c.readyAfter > 0)
            ready = std::make_unique<Later>(c.readyAfter, becomeReady);
        elapsed = page.Finish();
    }
    EXPECT_GE(elapsed, c.readyAfter);
    EXPECT_LT(elapsed, c.readyAfter + kSlack);
    EXPECT_EQ(Consoles(), std::vector<std::string>{"https://127.0.0.1:8443/login.jsp"});
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
    EXPECT_TRUE(ServerProcessStillRuns());
    ExpectPageLocked(page);
    if (!c.firstLog && !c.logGrows) {
        EXPECT_EQ(page.Text(kLogView), kWaitingForDatabase);
    } else {
        EXPECT_TRUE(ShowsTheLogSoFar(page.Text(kLogView), machine.Log()));
    }
}

INSTANTIATE_TEST_SUITE_P(FastClock, WaitReady, ::testing::ValuesIn(kReadyCases),
                         installertest::RowName());

// ---- The standalone edition's banner --------------------------------------------------

struct BannerCase {
    const char* name;
    const char* log;
    bool counts;
};

// clang-format off
const BannerCase kBannerCases[] = {
    {"AsTheServerWritesIt",
     "12:00:00,001 INFO  [Server] Starting JBoss (MX MicroKernel)...\r\n"
     "[INFO,STDOUT] JBoss (MX MicroKernel) [3.2.3] Started in 42s:17ms\r\n", true},
    {"InLowerCase", "starting\r\n[info,stdout] jboss started\r\n", true},
    {"InMixedCaseOnALastLineWithoutABreak", "starting\r\n[Info,StdOut] JBOSS", true},
    {"AmongLaterLines", "a\r\n[INFO,STDOUT] JBoss started\r\nb\r\nc\r\n", true},
    {"AfterATimeStamp", "12:00:42,017 [INFO,STDOUT] JBoss started\r\n", false},
    {"AfterABlank", " [INFO,STDOUT] JBoss started\r\n", false},
    // A lone line feed ends no line: the banner is inside the first one.
    {"AfterALoneLineFeed", "starting\n[INFO,STDOUT] JBoss started\n", false},
    {"CutShort", "[INFO,STDOUT] JBos\r\n", false},
    {"WithoutItsBrackets", "INFO,STDOUT JBoss started\r\n", false},
};
// clang-format on

void PrintTo(const BannerCase& c, std::ostream* out) {
    *out << c.name;
}

class StartBanner : public ::testing::TestWithParam<BannerCase> {};

TEST_P(StartBanner, CountsOnlyAtTheStartOfALineInAnyCase) {
    const BannerCase& c = GetParam();
    WaitMachine machine(false);
    machine.WriteLog(c.log);
    machine.RunFast();
    ServerProgram program;
    FinishPage page;
    const DWORD elapsed = page.Finish();
    if (c.counts) {
        EXPECT_LT(elapsed, kSlack);
        EXPECT_EQ(Consoles(), std::vector<std::string>{"https://127.0.0.1/login.jsp"});
        EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
    } else {
        EXPECT_GE(elapsed, kStallLimit);
        EXPECT_TRUE(Consoles().empty());
        ExpectOneBox(page.Page(), kStalled, "Vornat installation");
    }
    EXPECT_EQ(page.Text(kLogView), c.log);
}

INSTANTIATE_TEST_SUITE_P(StandaloneLog, StartBanner, ::testing::ValuesIn(kBannerCases),
                         installertest::RowName());

// ---- The log view's last lines ---------------------------------------------------------

struct ScrollCase {
    const char* name;
    int lines;        // of text, the banner the last of them
    bool finalBreak;  // the last line ends with CR LF, which starts an empty line in the view
    int viewLines;    // as the view counts them
    int firstVisible; // after the wait
};

const ScrollCase kScrollCases[] = {
    {"OneLine", 1, false, 1, 0},
    {"TwoLines", 2, false, 2, 0},
    {"ThreeLines", 3, false, 3, 0},
    {"FourLines", 4, false, 4, 1},
    {"TwentyLines", 20, false, 20, 17},
    {"TwoLinesAndTheirBreak", 2, true, 3, 0},
    {"ThreeLinesAndTheirBreak", 3, true, 4, 1},
};

void PrintTo(const ScrollCase& c, std::ostream* out) {
    *out << c.name;
}

class LogView : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(LogView, KeepsTheLastThreeLinesInSight) {
    const ScrollCase& c = GetParam();
    std::string log;
    for (int line = 1; line < c.lines; ++line)
        log += "line " + std::to_string(line) + "\r\n";
    log += "[INFO,STDOUT] JBoss started";
    if (c.finalBreak)
        log += "\r\n";
    WaitMachine machine(false);
    machine.WriteLog(log.c_str());
    machine.RunFast();
    ServerProgram program;
    FinishPage page;
    page.Finish();
    ASSERT_EQ(Consoles().size(), 1u);
    EXPECT_EQ(page.Text(kLogView), log);
    EXPECT_EQ(page.View(EM_GETLINECOUNT), c.viewLines);
    EXPECT_EQ(page.View(EM_GETFIRSTVISIBLELINE), c.firstVisible);
}

INSTANTIATE_TEST_SUITE_P(StandaloneLog, LogView, ::testing::ValuesIn(kScrollCases),
                         installertest::RowName());

// ---- A server not starting, and the quit message ----------------------------------------

enum class Start { NoService, ServiceStopped, NoLog };

struct NotStartingCase {
    const char* name;
    bool ntFamily;
    Start start;
    const char* text;
};

const NotStartingCase kNotStartingCases[] = {
    {"ServiceMissing", true, Start::NoService, kServiceNotStarting},
    {"ServiceStopped", true, Start::ServiceStopped, kServiceNotStarting},
    {"StandaloneLogMissing", false, Start::NoLog, kStandaloneNotStarting},
};

void PrintTo(const NotStartingCase& c, std::ostream* out) {
    *out << c.name;
}

class NotStarting : public ::testing::TestWithParam<NotStartingCase> {};

TEST_P(NotStarting, IsToldAtOnceAndEndsNothing) {
    const NotStartingCase& c = GetParam();
    WaitMachine machine(c.ntFamily);
    if (c.start == Start::ServiceStopped)
        machine.CreateServer();
    if (HasFatalFailure())
        return;
    machine.RunFast();
    ServerProgram program;
    FinishPage page;
    EXPECT_LT(page.Finish(), kSlack);
    ExpectOneBox(page.Page(), c.text, "Vornat");
    EXPECT_TRUE(ServerProcessStillRuns());
    EXPECT_TRUE(Consoles().empty());
    ExpectPageLocked(page);
    EXPECT_EQ(page.Text(kLogView), kWaitingForDatabase);
}

INSTANTIATE_TEST_SUITE_P(AtFinish, NotStarting, ::testing::ValuesIn(kNotStartingCases),
                         installertest::RowName());

struct EditionCase {
    const char* name;
    bool ntFamily;
};

const EditionCase kEditions[] = {{"Service", true}, {"Standalone", false}};

void PrintTo(const EditionCase& c, std::ostream* out) {
    *out << c.name;
}

// A machine whose server has started and is not ready yet: the service start pending, or the
// standalone server's log begun.
class StartingServer : public ::testing::TestWithParam<EditionCase> {
  protected:
    void SetUp() override {
        machine_ = std::make_unique<WaitMachine>(GetParam().ntFamily);
        if (GetParam().ntFamily)
            machine_->StartServer();
        else
            machine_->WriteLog("starting\r\n");
        if (HasFatalFailure())
            return;
        machine_->RunFast();
        if (!GetParam().ntFamily)
            program_ = std::make_unique<ServerProgram>();
    }
    void BecomeReady() const {
        if (GetParam().ntFamily)
            machine_->MakeServiceRun();
        else
            machine_->AppendLog(kBanner);
    }

    std::unique_ptr<WaitMachine> machine_;
    std::unique_ptr<ServerProgram> program_;
};

TEST_P(StartingServer, TheQuitMessageEndsTheWaitAtOnceSilently) {
    FinishPage page;
    PostQuitMessage(0);
    EXPECT_LT(page.Finish(), kSlack);
    EXPECT_TRUE(msgbox::ReadMessageBoxJournal().empty());
    EXPECT_TRUE(Consoles().empty());
    EXPECT_TRUE(ServerProcessStillRuns());
    ExpectPageLocked(page);
}

// The server becomes ready only once the page has answered a message posted to it during the
// wait; a wait that did not hand messages on would end at the stall limit instead.
TEST_P(StartingServer, ThePageAnswersWhileItWaitsWithFinishAndTheBoxDisabled) {
    FinishPage page;
    HWND window = page.Page();
    std::atomic<bool> answeredInTime{false};
    DWORD elapsed = 0;
    {
        Later probe(20000, [&] {
            PostMessageA(window, kProbe, 0, 0);
            answeredInTime = w32test::WaitUntil([] { return pageSeen.answered.load(); });
            BecomeReady();
        });
        elapsed = page.Finish();
    }
    ASSERT_TRUE(answeredInTime);
    EXPECT_LT(elapsed, kStallLimit);
    EXPECT_FALSE(pageSeen.finishEnabled);
    EXPECT_FALSE(pageSeen.boxEnabled);
    EXPECT_TRUE(pageSeen.viewVisible);
    EXPECT_EQ(pageSeen.pageText, kWaitingForServer);
    EXPECT_EQ(pageSeen.viewText, GetParam().ntFamily ? kWaitingForDatabase : "starting\r\n");
    EXPECT_EQ(Consoles(), std::vector<std::string>{"https://127.0.0.1/login.jsp"});
    ExpectPageLocked(page);
}

INSTANTIATE_TEST_SUITE_P(Editions, StartingServer, ::testing::ValuesIn(kEditions),
                         installertest::RowName());

} // namespace
