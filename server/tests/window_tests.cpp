// The startup window of a running VornatServer, read from its window snapshot: its texts, the log
// it follows, its end.
#include "installation.h"

#include "user32/windowsnapshot.h"

#include <windows.h>

#include <gtest/gtest.h>

using servertest::Installation;
using w32windows::ProcessWindows;
using w32windows::WindowState;

namespace {

const int limitMs = 9000;

// An installation whose Java main returns only when the test opens the gate file.
class GatedInstallation : public Installation {
  public:
    GatedInstallation()
        : Installation("clock = 100\n", {"--database", "postgresql"}), gate_(HostPath("gate")) {
        SetSetting("ClassPath", servertest::ProbeJar());
        SetSetting("ClassName", "vornatprobe/Gate");
        SetSetting("RMIServer", "-Dvornat.gate=" + gate_);
    }
    void OpenGate() { w32test::WriteHostFile(gate_, ""); }
    bool MainWaits() const { return servertest::ProbeValue(LogText(), "gate") == "waiting"; }

  private:
    std::string gate_;
};

// The server's "Vornat Startup" window as its last snapshot shows it.
struct StartupWindow {
    ProcessWindows process;
    const WindowState* dialog = nullptr;

    bool Read(int pid) {
        dialog = nullptr;
        if (!w32windows::ReadProcess(pid, &process))
            return false;
        for (const WindowState* window : process.TopLevel())
            if (window->text == "Vornat Startup")
                dialog = window;
        return dialog != nullptr;
    }
    const WindowState& Control(int id) const {
        static const WindowState missing;
        const WindowState* control = process.Control(*dialog, id);
        return control ? *control : missing;
    }
};

// Waits until the window exists and the predicate holds for it.
bool WaitForWindow(int pid, StartupWindow* window,
                   const std::function<bool(const StartupWindow&)>& holds) {
    return w32test::WaitUntil([&] { return window->Read(pid) && holds(*window); }, limitMs);
}

bool LogShown(const StartupWindow& w, const std::string& text) {
    return w.Control(1031).text == text;
}

std::string Lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += (i > from ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return text;
}

void ExpectPaintedWhite(const WindowState& control) {
    SCOPED_TRACE("control " + std::to_string(control.id));
    EXPECT_TRUE(control.paint.painted);
    EXPECT_EQ(control.paint.message, static_cast<unsigned>(WM_CTLCOLORSTATIC));
    EXPECT_TRUE(control.paint.answered);
    EXPECT_EQ(control.paint.brushStock, WHITE_BRUSH);
    EXPECT_EQ(control.paint.bkColor, 0xFFFFFFu);
}

} // namespace

TEST(ServerStartupWindow, ShowsItsTextsFollowsTheLogAndClosesWhenTheJavaServerIsUp) {
    GatedInstallation installation;
    w32test::WriteHostFile(installation.HostPath("bin/serverlog.txt"), "a log of an earlier run");
    int pid = installation.Start("");
    StartupWindow w;
    ASSERT_TRUE(WaitForWindow(pid, &w, [](const StartupWindow& w) {
        return w.Control(1032).visible &&
               LogShown(w, "Waiting for database server to finalize initialization...");
    }));
    EXPECT_TRUE(w.dialog->shown);
    EXPECT_EQ(w.dialog->style & WS_SYSMENU, 0u);
    EXPECT_EQ(w.Control(IDCANCEL).text, "&Cancel");
    EXPECT_FALSE(w.Control(IDCANCEL).enabled);
    EXPECT_EQ(w.Control(1025).text, "Starting servers");
    EXPECT_TRUE(w.Control(1025).Bold());
    EXPECT_EQ(w.Control(1025).fontFace, "MS Sans Serif");
    EXPECT_EQ(w.Control(1015).text,
              "Starting Vornat server. This may take several minutes. Please wait...");
    EXPECT_EQ(w.Control(1032).text, "Server log:");
    EXPECT_TRUE(w.Control(1031).shown);
    for (int id : {1015, 1022, 1025, 1031, 1032})
        ExpectPaintedWhite(w.Control(id));
    // The log of an earlier run is gone.
    EXPECT_EQ(w32test::ReadHostFile(installation.HostPath("bin/serverlog.txt")), "");

    // The box follows bin\serverlog.txt with its last three lines at the top.
    ASSERT_TRUE(w32test::WaitUntil([&] { return installation.MainWaits(); }, limitMs))
        << installation.LogText();
    std::string log = installation.HostPath("bin/serverlog.txt");
    w32test::WriteHostFile(log, Lines(1, 2));
    ASSERT_TRUE(
        WaitForWindow(pid, &w, [](const StartupWindow& w) { return LogShown(w, Lines(1, 2)); }));
    EXPECT_EQ(w.Control(1031).lineCount, 2);
    EXPECT_EQ(w.Control(1031).firstVisibleLine, 0);
    w32test::WriteHostFile(log, Lines(1, 10));
    // The text and the scroll are two calls, so a snapshot may fall between them: wait for both.
    ASSERT_TRUE(WaitForWindow(pid, &w,
                              [](const StartupWindow& w) {
                                  return LogShown(w, Lines(1, 10)) &&
                                         w.Control(1031).firstVisibleLine == 7;
                              }))
        << "first visible line " << w.Control(1031).firstVisibleLine; // lines 8 to 10 at the top
    EXPECT_EQ(w.Control(1031).lineCount, 10);
    // A new, shorter log is a change too, and shown from its start.
    w32test::WriteHostFile(log, "restarted");
    ASSERT_TRUE(WaitForWindow(pid, &w,
                              [](const StartupWindow& w) {
                                  return LogShown(w, "restarted") &&
                                         w.Control(1031).firstVisibleLine == 0;
                              }))
        << "first visible line " << w.Control(1031).firstVisibleLine;
    // The window is still there while main runs.
    EXPECT_FALSE(servertest::EventExists("VornatRunningEvent"));

    installation.OpenGate();
    ASSERT_TRUE(
        w32test::WaitUntil([&] { return servertest::EventExists("VornatRunningEvent"); }, limitMs));
    EXPECT_TRUE(w32test::WaitUntil([&] { return !w.Read(pid); }, limitMs)) << "the window stays";
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, limitMs), 0);
}

// Whether the argument text asks for silence: "/silent" anywhere, in exactly that case.
struct SilenceCase {
    const char* name;
    const char* arguments;
    bool window;
};

void PrintTo(const SilenceCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerSilentMode : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(ServerSilentMode, DecidesWhetherTheStartupWindowExists) {
    const SilenceCase& c = GetParam();
    GatedInstallation installation;
    int pid = installation.Start(c.arguments);
    ASSERT_TRUE(w32test::WaitUntil([&] { return installation.MainWaits(); }, limitMs))
        << installation.LogText();
    StartupWindow w;
    EXPECT_EQ(w.Read(pid), c.window);
    if (!c.window) {
        ProcessWindows none;
        EXPECT_FALSE(w32windows::ReadProcess(pid, &none)) << "a silent server shows a window";
    }
    installation.OpenGate();
    ASSERT_TRUE(
        w32test::WaitUntil([&] { return servertest::EventExists("VornatRunningEvent"); }, limitMs));
    ASSERT_TRUE(servertest::SetNamedEvent("VornatShutdownEvent"));
    EXPECT_EQ(installation.WaitForExit(pid, limitMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ServerSilentMode,
                         ::testing::Values(SilenceCase{"Silent", "/silent", false},
                                           SilenceCase{"InsideAWord", "x/silenty", false},
                                           SilenceCase{"AmongOthers", "-a /silent -b", false},
                                           SilenceCase{"Capitals", "/SILENT", true},
                                           SilenceCase{"None", "", true}),
                         [](const ::testing::TestParamInfo<SilenceCase>& info) {
                             return info.param.name;
                         });
