// Driving another process's windows as a user would: the driven program (driveprobe.cpp) logs
// the WM_COMMANDs its dialog gets, and its snapshot shows the state the input left.
#include "../inputformat.h"
#include "../windowdrive.h"
#include "testmachine.h"

#include "driveprobe.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <windows.h>

using namespace w32windows;

namespace {

// The driven program, started on the current machine and killed if it is still running.
struct Probe {
    w32test::Child child;
    explicit Probe(const std::string& mode) {
        child.pid = fork();
        if (child.pid == 0) {
            execl(W32_DRIVE_PROBE, W32_DRIVE_PROBE, mode.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Probe() {
        child.Kill(9);
        child.Wait();
    }
    int Wait() { return child.Wait(); }
};

std::string Command(int id, int code) {
    return "command " + std::to_string(id) + " " + std::to_string(code);
}

class Driving : public testing::Test {
  protected:
    explicit Driving(const std::string& config = "") : machine_(config) {}

    void Start(const std::string& mode = "") {
        probe_ = std::make_unique<Probe>(mode);
        DriveResult shown = WaitFor(driven_, IDCANCEL);
        ASSERT_TRUE(shown.Done()) << shown.message;
        ASSERT_EQ(shown.pid, probe_->child.pid);
        Mark();
    }

    DriveResult Do(const Input& input, int limitMs = kDriveLimitMs) {
        return Drive(driven_, input, limitMs);
    }

    // The log's lines since the last mark.
    std::vector<std::string> Logged() {
        std::istringstream in(w32test::ReadHostFile(machine_.HostPath("driven.log")));
        std::vector<std::string> lines;
        std::string line;
        for (int n = 0; std::getline(in, line); ++n)
            if (n >= marked_)
                lines.push_back(line);
        return lines;
    }
    void Mark() { marked_ += static_cast<int>(Logged().size()); }
    int Count(const std::string& line) {
        int n = 0;
        for (const auto& l : Logged())
            n += l == line;
        return n;
    }

    WindowState State(int id) {
        ProcessWindows p;
        EXPECT_TRUE(ReadProcess(probe_->child.pid, &p));
        for (const WindowState* top : p.TopLevel())
            if (top->text == "Driven")
                if (const WindowState* c = p.Control(*top, id))
                    return *c;
        ADD_FAILURE() << "no control " << id;
        return {};
    }

    w32test::TestMachine machine_;
    std::unique_ptr<Probe> probe_;
    Target driven_ = Target::Caption("Driven");
    int marked_ = 0;
};

TEST_F(Driving, TypingReplacesTheTextKeyByKeyAndTellsTheParent) {
    Start();
    struct Case {
        int id;
        const char* text;
        DriveStatus status;
        const char* result; // the edit's text afterwards
        int changes;        // EN_CHANGE notifications: one per key
    } cases[] = {
        {IDC_NAME, "db1", DriveStatus::Done, "db1", 3},
        {IDC_NAME, "", DriveStatus::Done, "", 1}, // one backspace over the selected text
        {IDC_NAME, "", DriveStatus::Done, "", 0}, // nothing to delete
        {IDC_NOTES, "one\ntwo\r\n", DriveStatus::Done, "one\r\ntwo\r\n", 8},
        {IDC_PORT, "3306", DriveStatus::Done, "3306", 4},
        {IDC_PORT, "33a6", DriveStatus::Refused, "336", 3}, // a number field takes digits only
        {IDC_NAME, "a\nb", DriveStatus::Refused, "", 0},    // no line break in one line
        {IDC_SHOWN, "x", DriveStatus::Refused, "fixed", 0}, // read-only
        {IDC_CHOICE, "x", DriveStatus::Refused, "Alpha", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " \"" + c.text + "\"");
        DriveResult r = Do(Input::Type(c.id, c.text));
        EXPECT_EQ(r.status, c.status) << r.message;
        WindowState edit = State(c.id);
        EXPECT_EQ(edit.text, c.result);
        EXPECT_EQ(Count(Command(c.id, EN_CHANGE)), c.changes);
        EXPECT_EQ(Count(Command(c.id, EN_UPDATE)), c.id == IDC_CHOICE ? 0 : c.changes);
        if (c.changes > 0) {
            EXPECT_TRUE(edit.focused);
        }
        Mark();
    }
}

TEST_F(Driving, TheFocusMovesToTheTypedEditAsAClickMovesIt) {
    Start();
    ASSERT_TRUE(State(IDC_NAME).focused); // the dialog's first tab stop
    ASSERT_TRUE(Do(Input::Type(IDC_NOTES, "x")).Done());
    std::vector<std::string> expected = {
        Command(IDC_NAME, EN_KILLFOCUS), Command(IDC_NOTES, EN_SETFOCUS),
        Command(IDC_NOTES, EN_UPDATE), Command(IDC_NOTES, EN_CHANGE)};
    EXPECT_EQ(Logged(), expected);
    EXPECT_FALSE(State(IDC_NAME).focused);
    EXPECT_TRUE(State(IDC_NOTES).focused);
}

TEST_F(Driving, TickingClicksUntilTheBoxShowsTheWantedState) {
    Start();
    struct Case {
        int id;
        bool on;
        DriveStatus status;
        int check;  // afterwards
        int clicks; // BN_CLICKED notifications
    } cases[] = {
        {IDC_MAIL, true, DriveStatus::Done, BST_CHECKED, 1},
        {IDC_MAIL, true, DriveStatus::Done, BST_CHECKED, 0}, // ticked already: no click
        {IDC_MAIL, false, DriveStatus::Done, BST_UNCHECKED, 1},
        {IDC_TRI, true, DriveStatus::Done, BST_CHECKED, 1},
        {IDC_TRI, false, DriveStatus::Done, BST_UNCHECKED, 2}, // through indeterminate
        {IDC_MANUAL, true, DriveStatus::Done, BST_CHECKED, 1}, // the program ticks it
        {IDC_B, true, DriveStatus::Done, BST_CHECKED, 1},
        {IDC_B, false, DriveStatus::Refused, BST_CHECKED, 0}, // a radio button is not unticked
        {IDC_OFF, true, DriveStatus::Refused, BST_UNCHECKED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + (c.on ? " on" : " off"));
        DriveResult r = Do(Input::Check(c.id, c.on));
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(State(c.id).check, c.check);
        EXPECT_EQ(Count(Command(c.id, BN_CLICKED)), c.clicks);
        Mark();
    }
    EXPECT_EQ(State(IDC_A).check, BST_UNCHECKED) << "B's click unticked A";
}

TEST_F(Driving, ChoosingAnEntrySetsTheSelectionAndSendsTheChoicesNotification) {
    Start();
    struct Case {
        Input input;
        DriveStatus status;
        int selection;
        int notifications; // CBN_SELCHANGE / LBN_SELCHANGE
    } cases[] = {
        {Input::Select(IDC_CHOICE, "Gamma"), DriveStatus::Done, 2, 1},
        {Input::Select(IDC_CHOICE, "beta"), DriveStatus::Done, 1, 1},
        {Input::Select(IDC_CHOICE, "Beta"), DriveStatus::Done, 1, 1}, // chosen again
        {Input::SelectIndex(IDC_CHOICE, 0), DriveStatus::Done, 0, 1},
        {Input::Select(IDC_CHOICE, "#2"), DriveStatus::Done, 2, 1},
        {Input::Select(IDC_CHOICE, "Delta"), DriveStatus::Refused, 2, 0},
        {Input::SelectIndex(IDC_CHOICE, 3), DriveStatus::Refused, 2, 0},
        {Input::Select(IDC_LIST, "Blue"), DriveStatus::Done, 2, 1},
        {Input::Select(IDC_QUIET, "Green"), DriveStatus::Done, 1, 0}, // no LBS_NOTIFY
        {Input::Select(IDC_NAME, "Green"), DriveStatus::Refused, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.input.id) + " " + c.input.text);
        DriveResult r = Do(c.input);
        EXPECT_EQ(r.status, c.status) << r.message;
        WindowState list = State(c.input.id);
        EXPECT_EQ(list.selection, c.selection);
        if (c.input.id == IDC_CHOICE) {
            EXPECT_EQ(list.text, list.items.at(static_cast<size_t>(c.selection)));
        }
        EXPECT_EQ(Count(Command(c.input.id, 1)), c.notifications);
        Mark();
    }
}

TEST_F(Driving, ControlsAUserCouldNotClickRefuseAndNothingHappens) {
    Start();
    struct Case {
        Input input;
        DriveStatus status;
        const char* why;
    } cases[] = {
        {Input::Press(IDC_OFF), DriveStatus::Refused, "is disabled"},
        {Input::Press(IDC_HIDDEN), DriveStatus::Refused, "is hidden"},
        {Input::Type(IDC_OFF, "x"), DriveStatus::Refused, "is disabled"},
        {Input::Press(IDC_NAME), DriveStatus::Refused, "is not a button"},
        {Input::Press(999), DriveStatus::Gone, "has no control 999"},
    };
    for (const auto& c : cases) {
        // A refusal comes at once; only the missing control waits out its limit.
        DriveResult r = Do(c.input, c.status == DriveStatus::Gone ? 500 : kDriveLimitMs);
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_NE(r.message.find(c.why), std::string::npos) << r.message;
    }
    EXPECT_EQ(Logged(), std::vector<std::string>{});
    EXPECT_TRUE(State(IDC_NAME).focused) << "a refused click takes no focus";
}

TEST(DrivingEnds, APressOrTheCloseBoxEndsTheDialogInEachKindOfLoop) {
    struct Case {
        const char* mode;
        Input input;
        int exitCode;
        std::vector<std::string> logged;
    } cases[] = {
        {"", Input::Press(IDOK), IDOK, {Command(IDOK, BN_CLICKED), "end 1"}},
        {"modal", Input::Press(IDOK), IDOK, {Command(IDOK, BN_CLICKED), "end 1"}},
        {"peek", Input::Press(IDOK), IDOK, {Command(IDOK, BN_CLICKED), "end 1"}},
        {"thread", Input::Press(IDOK), IDOK, {Command(IDOK, BN_CLICKED), "end 1"}},
        {"", Input::Close(), IDCANCEL, {"close", Command(IDCANCEL, BN_CLICKED), "end 2"}},
        {"modal", Input::Close(), IDCANCEL, {"close", Command(IDCANCEL, BN_CLICKED), "end 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.input.action);
        w32test::TestMachine machine;
        Probe probe(c.mode);
        DriveResult r = Drive(Target::Process(probe.child.pid), c.input);
        EXPECT_TRUE(r.Done()) << r.message;
        EXPECT_EQ(probe.Wait(), c.exitCode);
        std::string log = w32test::ReadHostFile(machine.HostPath("driven.log"));
        std::string expected;
        for (const auto& line : c.logged)
            expected += line + "\n";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
}

class DrivingBoxes : public Driving {
  protected:
    DrivingBoxes() : Driving("messagebox = wait\n") {}
};

TEST_F(DrivingBoxes, AWaitingMessageBoxIsAnsweredFromOutsideWhileItsOwnerRefuses) {
    Start();
    DriveResult asked = Do(Input::Press(IDC_ASK));
    ASSERT_TRUE(asked.Done()) << "answered once the box's loop runs: " << asked.message;
    ASSERT_TRUE(WaitFor(Target::Caption("Ask")).Done());

    DriveResult owner = Do(Input::Press(IDOK));
    EXPECT_EQ(owner.status, DriveStatus::Refused);
    EXPECT_NE(owner.message.find("its window \"Driven\" is disabled"), std::string::npos)
        << owner.message;
    DriveResult which = Drive(Target::Process(probe_->child.pid), Input::Press(IDNO), 500);
    EXPECT_EQ(which.status, DriveStatus::Gone);
    EXPECT_NE(which.message.find("several top-level windows"), std::string::npos) << which.message;

    DriveResult no = Drive(Target::Caption("Ask", probe_->child.pid), Input::Press(IDNO));
    ASSERT_TRUE(no.Done()) << no.message;
    EXPECT_EQ(Logged(), (std::vector<std::string>{Command(IDC_NAME, EN_KILLFOCUS),
                                                  Command(IDC_ASK, BN_CLICKED), "asked 7"}));
    EXPECT_TRUE(Do(Input::Press(IDCANCEL)).Done()) << "the dialog takes input again";
    EXPECT_EQ(probe_->Wait(), IDCANCEL);
}

TEST(DrivingEnds, AMessageBoxOfItsOwnIsAnsweredByItsButtonsOrTheCloseBox) {
    struct Case {
        Input input;
        int answer;
    } cases[] = {
        {Input::Press(IDYES), IDYES}, {Input::Press(IDNO), IDNO}, {Input::Close(), IDCANCEL}};
    for (const auto& c : cases) {
        w32test::TestMachine machine("messagebox = wait\n");
        Probe probe("box");
        DriveResult r = Drive(Target::Caption("Question"), c.input);
        EXPECT_TRUE(r.Done()) << r.message;
        EXPECT_EQ(probe.Wait(), c.answer);
    }
}

TEST_F(Driving, AProgramThatDoesNotLookAtItsMessagesTimesOutAndTheInputIsDropped) {
    probe_ = std::make_unique<Probe>("hang");
    ASSERT_TRUE(WaitFor(driven_, IDOK).Done());
    DriveResult r = Do(Input::Press(IDOK), 500);
    EXPECT_EQ(r.status, DriveStatus::Timeout);
    EXPECT_NE(r.message.find("did not look at its messages"), std::string::npos) << r.message;

    auto tool = w32test::RunProgram(W32_WINDOWS_TOOL,
                                    {"--timeout", "1", "type", "--caption", "Driven", "70", "x"});
    EXPECT_EQ(tool.code, 3);
    EXPECT_NE(tool.err.find("timed out"), std::string::npos) << tool.err;
    EXPECT_EQ(State(IDC_NAME).text, "old name");
}

TEST_F(Driving, TheToolDrivesByPidOrCaptionAndWaitsForText) {
    Start();
    std::string pid = std::to_string(probe_->child.pid);
    ProcessWindows p;
    ASSERT_TRUE(ReadProcess(probe_->child.pid, &p));
    std::string hwnd = std::to_string(p.TopLevel().at(0)->hwnd);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* output; // on standard output, or error for a non-zero code
    } cases[] = {
        {{"type", pid, "70", "hello world"}, 0, "typed into edit 70 of \"Driven\""},
        {{"wait", "--caption", "Driven", "70", "hello world"}, 0, ""},
        {{"--timeout", "1", "wait", "--caption", "Driven", "70", "nope"}, 3, "has the text"},
        {{"check", "--pid", pid, "--caption", "Driven", "58"}, 0, "ticked button 58"},
        {{"check", pid, "58", "off"}, 0, "unticked button 58"},
        {{"check", "--hwnd", hwnd, "60", "on"}, 0, "ticked button 60"},
        {{"--timeout", "1", "check", "--hwnd", "12", "60"}, 3, "no process shows window 12"},
        {{"select", "--caption", "Driven", "59", "Beta"}, 0, "chose entry 1"},
        {{"press", "--caption", "Driven", "101"}, 1, "is disabled"},
        {{"--timeout", "1", "wait", "--caption", "Nobody's"}, 3, "no process shows"},
        {{"check", pid, "58", "maybe"}, 2, "usage"},
        {{"press", "--caption", "Driven"}, 2, "usage"},
        {{"press", "58"}, 2, "usage"}, // a pid without an id
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        auto run = w32test::RunProgram(W32_WINDOWS_TOOL, c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_NE((c.code ? run.err : run.out).find(c.output), std::string::npos)
            << run.out << run.err;
    }
    EXPECT_EQ(State(IDC_CHOICE).text, "Beta");
    EXPECT_EQ(Count(Command(IDC_MAIL, BN_CLICKED)), 2);
}

TEST(DrivingPaths, AMachineInADeepFolderStillTakesInput) {
    std::string deep = "/tmp/w32-drive-" + std::to_string(getpid());
    while (deep.size() < 140)
        deep += "/folder-of-a-long-name";
    ASSERT_EQ(system(("mkdir -p " + deep).c_str()), 0);
    const char* was = std::getenv("TMPDIR");
    std::string previous = was ? was : "";
    setenv("TMPDIR", deep.c_str(), 1);
    {
        w32test::TestMachine machine;
        ASSERT_GT(InputSocketPath(getpid()).size(), 108u) << "beyond a socket address";
        Probe probe("");
        DriveResult r = Drive(Target::Caption("Driven"), Input::Press(IDOK));
        EXPECT_TRUE(r.Done()) << r.message;
        EXPECT_EQ(probe.Wait(), IDOK);
    }
    was ? setenv("TMPDIR", previous.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(system(("rm -rf /tmp/w32-drive-" + std::to_string(getpid())).c_str()), 0);
}

} // namespace
