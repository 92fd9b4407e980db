// The startup window's thread on its own: when it ends and with which code, on a fast machine
// clock.
#include "ProgressWindow.h"
#include "ServerSettings.h"

#include "host/machine.h"
#include "testmachine.h"
#include "user32/windowsnapshot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

const DWORD quitCode = 0;
const DWORD closedCode = 1;
const DWORD stalledCode = static_cast<DWORD>(-1);
const DWORD quietLimit = 180000;
const DWORD lifeLimit = 600000;

void WriteInstallationKey(const char* directory) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, installationKey, 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (directory)
        RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory),
                       lstrlenA(directory) + 1);
    RegCloseKey(key);
}

// The installation C:\Vornat with its bin folder; the host path of its server log.
std::string PrepareServerLog(const w32test::TestMachine& machine, const char* directoryValue) {
    WriteInstallationKey(directoryValue);
    CreateDirectoryA("C:\\Vornat", nullptr);
    CreateDirectoryA("C:\\Vornat\\bin", nullptr);
    return machine.HostPath("Vornat/bin/serverlog.txt");
}

// The thread as the server starts it, with the time it was started and the time it ended.
// Its limits are in real milliseconds, scaled by the current machine's clock.
class ProgressRun {
  public:
    ProgressRun() : clock_(static_cast<DWORD>(host::Machine().clockSpeed)) {
        progressEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        started_ = GetTickCount();
        thread_ = CreateThread(nullptr, 0, ProgressThread, nullptr, 0, nullptr);
    }
    ~ProgressRun() {
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) {
            SetEvent(progressEvent);
            WaitForSingleObject(thread_, 5000 * clock_);
        }
    }
    // The thread's exit code once it has ended (within realLimitMs), else STILL_ACTIVE.
    DWORD ExitCode(DWORD realLimitMs = 5000) {
        if (WaitForSingleObject(thread_, realLimitMs * clock_) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        ended_ = GetTickCount();
        DWORD code = STILL_ACTIVE;
        GetExitCodeThread(thread_, &code);
        return code;
    }
    DWORD Lifetime() const { return ended_ - started_; } // machine milliseconds
    DWORD Started() const { return started_; }

  private:
    DWORD clock_;
    HANDLE thread_;
    DWORD started_ = 0, ended_ = 0;
};

// The window's log box as the process's window snapshot shows it; "" while there is none.
std::string LogBoxText() {
    w32windows::ProcessWindows windows;
    if (!w32windows::ReadProcess(static_cast<int>(GetCurrentProcessId()), &windows))
        return "";
    for (const w32windows::WindowState* top : windows.TopLevel()) {
        if (top->text != "Vornat Startup")
            continue;
        const w32windows::WindowState* box = windows.Control(*top, 1031);
        return box ? box->text : "";
    }
    return "";
}

bool WindowGone() {
    return FindWindowA(nullptr, "Vornat Startup") == nullptr;
}

const std::string finalizing = "Waiting for database server to finalize initialization...";

// Asks the window's own thread, through its dialog procedure, to post itself a quit message.
INT_PTR CALLBACK QuittingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        PostQuitMessage(0);
        return TRUE;
    }
    return ProgressDialogProc(dialog, message, wParam, lParam);
}

void PostAQuitMessage() {
    HWND dialog = FindWindowA(nullptr, "Vornat Startup");
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(QuittingDialogProc));
    PostMessageA(dialog, WM_APP, 0, 0);
}

void SetTheProgressEvent() {
    SetEvent(progressEvent);
}

struct CloseCase {
    const char* name;
    void (*close)();
    DWORD code;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerProgressClose : public ::testing::TestWithParam<CloseCase> {};

} // namespace

TEST_P(ServerProgressClose, EndsTheThreadWithItsCodeAndTakesTheWindowAway) {
    w32test::TestMachine machine("clock = 100\n");
    WriteInstallationKey("C:\\Vornat");
    ProgressRun run;
    ASSERT_TRUE(w32test::WaitUntil([] { return LogBoxText() == finalizing; }));
    GetParam().close();
    EXPECT_EQ(run.ExitCode(), GetParam().code);
    EXPECT_LT(run.Lifetime(), quietLimit);
    EXPECT_TRUE(WindowGone());
}

INSTANTIATE_TEST_SUITE_P(
    ServerProgressThread, ServerProgressClose,
    ::testing::Values(CloseCase{"ProgressEvent", SetTheProgressEvent, closedCode},
                      CloseCase{"QuitMessage", PostAQuitMessage, quitCode}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST(ServerProgressThread, WithoutTheInstallationKeyItEndsAtOnceWithZero) {
    // A slower clock than the others: the bound below must leave room for a loaded host.
    w32test::TestMachine machine("clock = 10\n");
    ProgressRun run;
    EXPECT_EQ(run.ExitCode(), quitCode);
    EXPECT_LT(run.Lifetime(), 250u * 4); // no pass of the loop
}

TEST(ServerProgressThread, ALogThatNeverComesClosesItAfterThreeMinutes) {
    w32test::TestMachine machine("clock = 100\n");
    WriteInstallationKey("C:\\Vornat");
    ProgressRun run;
    EXPECT_EQ(run.ExitCode(), stalledCode);
    EXPECT_GE(run.Lifetime(), quietLimit);
    EXPECT_LT(run.Lifetime(), quietLimit + 20000);
    EXPECT_TRUE(WindowGone());
}

TEST(ServerProgressThread, ALogThatStopsGrowingClosesItThreeMinutesAfterItsLastChange) {
    w32test::TestMachine machine("clock = 100\n");
    std::string log = PrepareServerLog(machine, "C:\\Vornat\\");
    ProgressRun run;
    // A line every 10 s of machine time, for 40 s; then nothing.
    std::string text;
    DWORD lastWrite = 0;
    for (int i = 0; i < 4; ++i) {
        Sleep(10000);
        text += "line " + std::to_string(i) + "\r\n";
        w32test::WriteHostFile(log, text);
        lastWrite = GetTickCount();
    }
    EXPECT_EQ(run.ExitCode(), stalledCode);
    EXPECT_GE(run.Lifetime(), lastWrite - run.Started() + quietLimit - 1000); // one pass of slack
    EXPECT_LT(run.Lifetime(), lifeLimit);
}

// Ten minutes take 3 s here, and a real millisecond of a thread woken late is 200 machine
// milliseconds: the exit code tells this limit from the three-minute one.
TEST(ServerProgressThread, ALogThatKeepsGrowingClosesItAfterTenMinutes) {
    w32test::TestMachine machine("clock = 200\n");
    std::string log = PrepareServerLog(machine, "C:\\Vornat");
    ProgressRun run;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        std::string text;
        for (int i = 0; writing; ++i) {
            Sleep(5000); // 5 s of machine time
            text += "deploying " + std::to_string(i) + "\r\n";
            w32test::WriteHostFile(log, text);
        }
    });
    DWORD code = run.ExitCode();
    writing = false;
    writer.join();
    EXPECT_EQ(code, closedCode);
    EXPECT_GE(run.Lifetime(), lifeLimit);
    EXPECT_LT(run.Lifetime(), lifeLimit + 60000);
    EXPECT_TRUE(WindowGone());
}

TEST(ServerProgressThread, WithoutADirectoryValueTheLogIsBelowTheCurrentDirectory) {
    w32test::TestMachine machine("clock = 100\n");
    WriteInstallationKey(nullptr);
    CreateDirectoryA("C:\\work", nullptr);
    CreateDirectoryA("C:\\work\\bin", nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
    ProgressRun run;
    ASSERT_TRUE(w32test::WaitUntil([] { return LogBoxText() == finalizing; }));
    w32test::WriteHostFile(machine.HostPath("work/bin/serverlog.txt"),
                           "from the current directory");
    EXPECT_TRUE(w32test::WaitUntil([] { return LogBoxText() == "from the current directory"; }))
        << LogBoxText();
    SetEvent(progressEvent);
    EXPECT_EQ(run.ExitCode(), closedCode);
    SetCurrentDirectoryA("C:\\");
}
