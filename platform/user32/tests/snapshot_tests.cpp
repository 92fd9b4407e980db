// The windows of a running process, read from another process through its window snapshot.
#include "../../host/machine.h"
#include "../windowsnapshot.h"
#include "dialogfixture.h"

#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace user32test;

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Shows the progress dialog with a four-line log scrolled by one, then pumps until killed.
W32_CHILD_ROLE(ShowsProgress) {
    HWND dialog = CreateProgress();
    if (!dialog)
        return 1;
    SetDlgItemTextA(dialog, IDC_LOG, "one\r\ntwo\r\nthree\r\nfour");
    SendDlgItemMessageA(dialog, IDC_LOG, EM_LINESCROLL, 0, 1);
    ShowWindow(GetDlgItem(dialog, IDC_LOG_LABEL), SW_SHOW);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    return 0;
}

// Destroys its dialog when the file "go" appears in the machine, then lives on.
W32_CHILD_ROLE(DestroysOnRequest) {
    HWND dialog = CreateProgress();
    std::string go = host::MachinePath("go");
    while (!Exists(go))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DestroyWindow(dialog);
    w32test::WriteHostFile(host::MachinePath("done"), "");
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Leaves its dialog open and ends, by returning or through ExitProcess ("exit-process"): either
// end takes the snapshot away.
W32_CHILD_ROLE(EndsWithAWindowOpen) {
    w32test::WriteHostFile(host::MachinePath("pid"), std::to_string(getpid()));
    if (!CreateProgress())
        return 1;
    if (!args.empty() && args[0] == "exit-process")
        ExitProcess(0);
    return 0;
}

bool FindProgress(w32windows::FoundWindow* found) {
    if (!w32windows::FindTopLevelWindow("Test Startup", found))
        return false;
    const auto* label = found->process.Control(found->window, IDC_LOG_LABEL);
    return label && label->visible; // the child has done its work
}

TEST(Snapshot, AnotherProcessSeesTheWindowsControlsAndTheirState) {
    w32test::TestMachine machine;
    auto child = w32test::StartChild("ShowsProgress");
    w32windows::FoundWindow found;
    ASSERT_TRUE(w32test::WaitUntil([&] { return FindProgress(&found); }));
    const auto& p = found.process;
    EXPECT_EQ(p.pid, child.pid);
    EXPECT_EQ(p.TopLevel().size(), 1u);
    EXPECT_TRUE(found.window.visible);
    EXPECT_EQ(found.window.kind, "dialog");
    EXPECT_EQ(p.Children(found.window).size(), 8u);

    const auto* cancel = p.Control(found.window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text, "&Cancel");
    EXPECT_TRUE(cancel->visible);
    EXPECT_FALSE(cancel->enabled);
    const auto* log = p.Control(found.window, IDC_LOG);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->text, "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(log->lineCount, 4);
    EXPECT_EQ(log->firstVisibleLine, 1);
    EXPECT_TRUE(log->focused);
    const auto* heading = p.Control(found.window, IDC_HEADING);
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->Bold());
    EXPECT_EQ(heading->fontFace, "MS Sans Serif");
    const auto* panel = p.Control(found.window, IDC_PANEL);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->paint.bkColor, RGB(255, 255, 255));
    EXPECT_TRUE(panel->paint.answered);
    EXPECT_EQ(p.Control(found.window, IDC_PICTURE)->image, "bitmap 110");

    std::string listing;
    if (FILE* tool = popen(W32_WINDOWS_TOOL, "r")) {
        char line[512];
        while (fgets(line, sizeof line, tool))
            listing += line;
        pclose(tool);
    }
    EXPECT_NE(listing.find("dialog \"Test Startup\" visible"), std::string::npos) << listing;
    EXPECT_NE(listing.find("id 2 button \"&Cancel\" visible disabled"), std::string::npos)
        << listing;

    child.Kill(9);
    EXPECT_TRUE(w32test::WaitUntil(
        [&] { return !w32windows::FindTopLevelWindow("Test Startup", &found); }));
    child.Wait();
    EXPECT_TRUE(w32windows::ReadAllProcesses().empty());
}

TEST(Snapshot, TheLastWindowGoneTakesTheProcessOffTheList) {
    w32test::TestMachine machine;
    auto child = w32test::StartChild("DestroysOnRequest");
    w32windows::FoundWindow found;
    ASSERT_TRUE(
        w32test::WaitUntil([&] { return w32windows::FindTopLevelWindow("Test Startup", &found); }));
    w32test::WriteHostFile(machine.Prefix() + "/go", "");
    ASSERT_TRUE(w32test::WaitUntil([&] { return Exists(machine.Prefix() + "/done"); }));
    w32windows::ProcessWindows p;
    EXPECT_FALSE(w32windows::ReadProcess(child.pid, &p));
    EXPECT_FALSE(Exists(machine.Prefix() + "/windows/" + std::to_string(child.pid) + ".txt"));
    child.Kill(9);
    child.Wait();
}

TEST(Snapshot, AProcessThatEndsTakesItsSnapshotAway) {
    for (const char* end : {"return", "exit-process"}) {
        SCOPED_TRACE(end);
        w32test::TestMachine machine;
        EXPECT_EQ(w32test::RunChild("EndsWithAWindowOpen", {end}), 0);
        std::string pid = w32test::ReadHostFile(machine.Prefix() + "/pid");
        ASSERT_FALSE(pid.empty());
        EXPECT_FALSE(Exists(machine.Prefix() + "/windows/" + pid + ".txt"));
        EXPECT_TRUE(Exists(machine.Prefix() + "/windows")); // written while the window lived
    }
}

TEST(Snapshot, FilesOfEndedProcessesAreIgnored) {
    w32test::TestMachine machine;
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    std::string windows = machine.Prefix() + "/windows/";
    host::MakeDirectories(windows);
    std::string body =
        "window hwnd=65552 parent=0 owner=0 class=\"#32770\" kind=dialog text=\"Stale\"\n";
    w32test::WriteHostFile(windows + std::to_string(dead) + ".txt",
                           "w32windows 1\npid " + std::to_string(dead) + "\nstart 1\n" + body);
    // A live pid whose start time differs is another process that got the pid again.
    w32test::WriteHostFile(windows + std::to_string(getpid()) + ".txt",
                           "w32windows 1\npid " + std::to_string(getpid()) + "\nstart 1\n" + body);
    w32windows::FoundWindow found;
    EXPECT_FALSE(w32windows::FindTopLevelWindow("Stale", &found));
    EXPECT_TRUE(w32windows::ReadAllProcesses().empty());

    w32windows::ProcessWindows parsed;
    ASSERT_TRUE(w32windows::ParseSnapshot("w32windows 1\npid 5\nstart 9\n" + body, &parsed));
    EXPECT_EQ(parsed.windows.at(0).text, "Stale");
    EXPECT_FALSE(w32windows::ParseSnapshot("something else\n", &parsed));
}

} // namespace
