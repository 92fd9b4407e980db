// Tests of the setup host's parts: its variables behind the operations table (against the built
// installation library and the recording test library), reference expansion, the script, the
// log's hiding of secrets, the message box records, the machine paths and the rollback of a
// failed attempt.
#include "AnswerWait.h"
#include "FileText.h"
#include "InstallerLibrary.h"
#include "MachinePaths.h"
#include "MessageBoxRecords.h"
#include "Rollback.h"
#include "SetupLog.h"
#include "SetupOptions.h"
#include "SetupScript.h"
#include "Variables.h"

#include "host_table.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace setup;

using GetText = LPCSTR(WINAPI*)(LPCSTR);
using SetText = void(WINAPI*)(LPCSTR, LPCSTR);
using SetNumber = void(WINAPI*)(LPCSTR, LONG);
using GetNumber = LONG(WINAPI*)(LPCSTR);

class InstallerHostTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearVariables(); }
    void TearDown() override { ClearVariables(); }
    static FARPROC Operation(int position) { return OperationsTable()[position]; }

    w32test::TestMachine machine;
};

TEST_F(InstallerHostTest, TableKeepsCopiesAndTwoResultsStayValidTogether) {
    char buffer[32];
    lstrcpyA(buffer, "C:\\One");
    reinterpret_cast<SetText>(Operation(12))("<InstallDir>", buffer);
    lstrcpyA(buffer, "C:\\Java");
    reinterpret_cast<SetText>(Operation(12))("<JREHome>", buffer);
    lstrcpyA(buffer, "reused");
    LPCSTR first = reinterpret_cast<GetText>(Operation(10))("<InstallDir>");
    LPCSTR second = reinterpret_cast<GetText>(Operation(10))("<JREHome>");
    EXPECT_STREQ(first, "C:\\One");
    EXPECT_STREQ(second, "C:\\Java");
    // Setting another variable moves neither text.
    reinterpret_cast<SetText>(Operation(12))("<AdminName>", ".\\postgres");
    EXPECT_STREQ(first, "C:\\One");
    EXPECT_STREQ(second, "C:\\Java");

    reinterpret_cast<SetNumber>(Operation(13))("<Database>", -7);
    EXPECT_EQ(reinterpret_cast<GetNumber>(Operation(11))("<Database>"), -7);
    EXPECT_EQ(NumberVariable("<Database>"), -7);
    // An unknown text is empty, never null.
    LPCSTR unknown = reinterpret_cast<GetText>(Operation(10))("<Nothing>");
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown, "");
    // The host's own positions are harmless.
    for (int position = 0; position < 10; ++position)
        EXPECT_EQ(reinterpret_cast<LONG(WINAPI*)()>(Operation(position))(), 0);
}

TEST_F(InstallerHostTest, RecordingLibraryWritesThroughTheTableFromAReusedBuffer) {
    InstallerLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(SETUP_TEST_LIBRARY, error)) << error;
    EXPECT_EQ(library.AdvancedEntry(OperationsTable()), 1);
    EXPECT_EQ(library.EntryPoint1(nullptr), 1);
    // The library overwrote its buffer after each call; the host kept what it was handed.
    EXPECT_EQ(TextVariable("<TestFirst>"), "first value");
    EXPECT_EQ(TextVariable("<TestSecond>"), "second value");
}

TEST_F(InstallerHostTest, BuiltLibraryAnswersOneAndASecondTableReplacesTheFirst) {
    InstallerLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(INSTALLER_LIBRARY, error)) << error;
    EXPECT_EQ(library.AdvancedEntry(OperationsTable()), 1);
    library.EntryPoint1(nullptr);
    const std::string first = TextVariable("<MySQLServiceExe>");
    EXPECT_NE(first.find("<InstallDir>\\mysql\\bin\\mysqld"), std::string::npos) << first;

    installertest::HostTable<1> other;
    SetTextVariable("<MySQLServiceExe>", "untouched");
    EXPECT_EQ(library.AdvancedEntry(other.Operations()), 1);
    library.EntryPoint1(nullptr);
    EXPECT_EQ(TextVariable("<MySQLServiceExe>"), "untouched");
    EXPECT_EQ(other.texts["<MySQLServiceExe>"], first);
}

TEST_F(InstallerHostTest, LoadNamesTheMissingLibraryOrExport) {
    InstallerLibrary missing;
    std::string error;
    EXPECT_FALSE(missing.Load(machine.HostPath("nothing.dll"), error));
    EXPECT_NE(error.find("cannot load the library"), std::string::npos) << error;
}

TEST_F(InstallerHostTest, ExpandReferences) {
    SetTextVariable("<InstallDir>", "C:\\Vornat");
    SetTextVariable("<MySQLServiceExe>", "<InstallDir>\\mysql\\bin\\mysqld-nt.exe");
    SetTextVariable("<Outer>", "[<MySQLServiceExe>]");
    SetTextVariable("<Loop>", "x<Loop>");
    SetNumberVariable("<HttpsPort>", 8443);
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"plain text", "plain text"},
        {"<InstallDir>\\bin", "C:\\Vornat\\bin"},
        {"<Outer>", "[C:\\Vornat\\mysql\\bin\\mysqld-nt.exe]"},
        {"port=<HttpsPort>", "port=8443"},
        {"<Unknown> stays", "<Unknown> stays"},
        {"a < b <InstallDir>", "a < b C:\\Vornat"},
        {"<<InstallDir>>", "<C:\\Vornat>"},
        {"unclosed <InstallDir", "unclosed <InstallDir"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandReferences(c.text), c.expanded) << c.text;
    // A variable that names itself ends after a fixed depth.
    const std::string loop = ExpandReferences("<Loop>");
    EXPECT_EQ(loop.substr(0, 8), "xxxxxxxx");
    EXPECT_NE(loop.find("<Loop>"), std::string::npos);
}

TEST_F(InstallerHostTest, ScriptMergesLaterLinesInPlaceAndReportsBadLines) {
    SetupScript script;
    std::vector<std::string> problems;
    script.AddText("; comment\n[Server]\r\nLogFile = a\r\nHome = b\n# other\n[Text]\n<A> = 1\n",
                   problems);
    script.AddText("[server]\nLogFile = c = d\nRMIServer =\nno equals here\n", problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("line 4"), std::string::npos) << problems[0];
    const ScriptEntries expected = {{"LogFile", "c = d"}, {"Home", "b"}, {"RMIServer", ""}};
    EXPECT_EQ(script.Section("SERVER"), expected);
    EXPECT_EQ(script.Value("Text", "<A>"), "1");
    EXPECT_EQ(script.Value("Text", "<B>", "fallback"), "fallback");
    EXPECT_TRUE(script.Section("Missing").empty());

    SetupScript beforeSection;
    beforeSection.AddText("name = value\n", problems);
    EXPECT_EQ(problems.size(), 2u);
}

TEST_F(InstallerHostTest, LogNeverHoldsASecret) {
    const std::string log = machine.HostPath("setup.log");
    ASSERT_TRUE(OpenSetupLog(log));
    SetTextVariable("<AdminPassword>", "Pa55-word");
    HideInLog("typed-secret");
    LogLine("the password is Pa55-word, twice Pa55-wordPa55-word, and typed-secret");
    SetTextVariable("<Other>", "Pa55-word");
    std::string text;
    ASSERT_TRUE(ReadTextFile(log, text));
    EXPECT_EQ(text.find("Pa55-word"), std::string::npos) << text;
    EXPECT_EQ(text.find("typed-secret"), std::string::npos) << text;
    EXPECT_NE(text.find("variable <AdminPassword> = (hidden)"), std::string::npos) << text;
    EXPECT_NE(text.find("twice (hidden)(hidden)"), std::string::npos) << text;
}

TEST_F(InstallerHostTest, MessageBoxRecordsOfOneProcess) {
    const std::string journal = "message box\nprocess: 12\ncaption: Vornat installation\n"
                                "text: HTTP port must be specified\nicon: error\nanswer: IDOK\n\n"
                                "message box\nprocess: 13\ncaption: Other\ntext: not ours\n\n"
                                "message box\nprocess: 12\ncaption: Vornat\n"
                                "text: Line one\\r\\nline two\\x09in C:\\\\Vornat\\\\bin\n"
                                "icon: none\nanswer: IDOK\n";
    const auto boxes = MessageBoxesOf(journal, 12);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Vornat installation");
    EXPECT_EQ(boxes[0].text, "HTTP port must be specified");
    EXPECT_TRUE(boxes[0].IsError());
    EXPECT_EQ(boxes[1].text, "Line one\r\nline two\tin C:\\Vornat\\bin");
    EXPECT_FALSE(boxes[1].IsError());
    EXPECT_EQ(boxes[1].OneLine(), "Vornat: Line one line two\tin C:\\Vornat\\bin");
    EXPECT_TRUE(MessageBoxesOf(journal, 14).empty());

    // This process's own boxes, as the machine recorded them: an error counts, a question with
    // OK and Cancel (as the restart offer) does not.
    MessageBoxA(nullptr, "Couldn't start C:\\x", "Severe", MB_OK | MB_ICONERROR);
    MessageBoxA(nullptr, "Restart now?", "Vornat", MB_OKCANCEL);
    const auto own = MessageBoxesOfThisProcess();
    ASSERT_GE(own.size(), 2u);
    const ShownMessageBox& error = own[own.size() - 2];
    EXPECT_EQ(error.OneLine(), "Severe: Couldn't start C:\\x");
    EXPECT_TRUE(error.IsError());
    EXPECT_EQ(own.back().caption, "Vornat");
    EXPECT_EQ(own.back().text, "Restart now?");
    EXPECT_FALSE(own.back().IsError());
}

// A failed attempt's files and keys: a folder it created goes with its parents that it made,
// a folder that was there loses only what the attempt added, a key that was there stays, and
// the logs the script names are copied next to the setup log before their folder goes.
TEST_F(InstallerHostTest, RollbackTakesBackOnlyWhatTheAttemptMade) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Java", nullptr));
    ASSERT_TRUE(WriteTextFile("C:\\Java\\kept.txt", "the user's"));
    HKEY vendor = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Other", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &vendor, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(vendor);
    SetupScript script;
    std::vector<std::string> problems;
    script.AddText("[Folders]\nVornat = <InstallDir>\njre = C:\\Java\n[Kept logs]\n"
                   "serverlog.txt = <InstallDir>\\bin\\serverlog.txt\n"
                   "missing.txt = <InstallDir>\\bin\\missing.txt\n",
                   problems);
    ASSERT_TRUE(problems.empty());
    SetTextVariable("<InstallDir>", "C:\\Apps\\Vornat");
    const std::string log = machine.HostPath("logs/setup.log");
    CreateDirectoryA(machine.HostPath("logs").c_str(), nullptr);
    ASSERT_TRUE(OpenSetupLog(log));

    const MachineBefore before = LookAtMachine(script);
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps\\Vornat", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps\\Vornat\\bin", nullptr));
    ASSERT_TRUE(WriteTextFile("C:\\Apps\\Vornat\\bin\\serverlog.txt", "why it failed"));
    ASSERT_TRUE(CreateDirectoryA("C:\\Java\\lib", nullptr));
    ASSERT_TRUE(WriteTextFile("C:\\Java\\lib\\added.txt", "the attempt's"));
    ASSERT_TRUE(WriteTextFile("C:\\Java\\added.txt", "the attempt's"));
    HKEY installation = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat\\Server", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &installation, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(installation);

    const RollbackResult result = RollBack(script, before);
    EXPECT_TRUE(result.left.empty());
    const std::vector<std::string> kept = {log, machine.HostPath("logs/setup-serverlog.txt")};
    EXPECT_EQ(result.keptLogs, kept);
    std::string text;
    EXPECT_TRUE(ReadTextFile(kept[1], text));
    EXPECT_EQ(text, "why it failed");
    EXPECT_EQ(GetFileAttributesA("C:\\Apps"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA("C:\\Java\\kept.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Java\\added.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\Java\\lib"), INVALID_FILE_ATTRIBUTES);
    HKEY key = nullptr;
    EXPECT_NE(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Vornat", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Ulmanor Software\\Other", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(InstallerHostTest, OutsidePathTakesTheCaseOnDisk) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Apps\\Vornat", nullptr));
    EXPECT_EQ(OutsidePath("c:\\APPS\\vornat\\"), machine.Prefix() + "/drive_c/Apps/Vornat");
    EXPECT_EQ(OutsidePath("C:\\Apps\\New"), machine.Prefix() + "/drive_c/Apps/New");
    EXPECT_EQ(PathKey("/a").size(), 12u);
    EXPECT_NE(PathKey("/a"), PathKey("/b"));
}

// A dialog of no controls that counts the WM_APP messages it is sent.
struct CountingDialog {
    struct Template {
        DLGTEMPLATE header{WS_POPUP, 0, 0, 0, 0, 100, 50};
        WORD menu = 0, windowClass = 0, title = 0;
    } templ;
    static inline int received = 0;
    HWND window = nullptr;

    CountingDialog() {
        received = 0;
        window = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &templ.header, nullptr,
                                            &Procedure, 0);
    }
    ~CountingDialog() { DestroyWindow(window); }
    static INT_PTR CALLBACK Procedure(HWND, UINT message, WPARAM, LPARAM) {
        received += message == WM_APP;
        return message == WM_INITDIALOG;
    }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(InstallerHostTest, PageWaitEndsWhenTheFileAppears) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Late", nullptr));
    std::thread writer([] {
        Sleep(700);
        const HANDLE file = CreateFileA("C:\\Late\\log.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool appeared = WaitForFile("C:\\Late\\log.txt", 30);
    const double seconds = SecondsSince(start);
    writer.join();
    EXPECT_TRUE(appeared);
    EXPECT_GE(seconds, 0.6);
    EXPECT_LT(seconds, 10.0);
}

TEST_F(InstallerHostTest, PageWaitGivesUpAtItsLimitAndKeepsThePageAnswering) {
    CountingDialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    ASSERT_TRUE(PostMessageA(dialog.window, WM_APP, 0, 0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForFile("C:\\Never\\log.txt", 1));
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 0.95);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(CountingDialog::received, 1) << "the page's messages were not dispatched meanwhile";

    // A quit seen during the wait ends it at once and stays for the wizard's own loop.
    PostQuitMessage(3);
    EXPECT_FALSE(WaitForFile("C:\\Never\\log.txt", 30));
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

TEST(InstallerHostOptionsTest, CommandLineWordsAndOptions) {
    EXPECT_EQ(SplitCommandLine("  --log \"C:\\My Files\\setup.log\"  --answers a.ini "),
              (std::vector<std::string>{"--log", "C:\\My Files\\setup.log", "--answers", "a.ini"}));
    EXPECT_EQ(SplitCommandLine("\"\" x"), (std::vector<std::string>{"", "x"}));
    SetupOptions options;
    std::string error;
    EXPECT_TRUE(
        ParseSetupOptions({"--library", "L", "--distribution", "D", "--log", "G"}, options, error));
    EXPECT_EQ(options.library, "L");
    EXPECT_EQ(options.distribution, "D");
    EXPECT_EQ(options.log, "G");
    EXPECT_FALSE(ParseSetupOptions({"--answers"}, options, error));
    EXPECT_EQ(error, "--answers needs a value");
    EXPECT_FALSE(ParseSetupOptions({"--silent"}, options, error));
    EXPECT_EQ(error, "unknown option --silent");
}

} // namespace
