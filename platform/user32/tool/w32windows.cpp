// w32-windows: lists the windows that the machine's running processes show, and drives them as
// a user at the desktop would.
//
// The machine is the one W32_PREFIX names. See Usage() for the commands.
#include "../../host/machine.h"
#include "../windowdrive.h"
#include "../windowsnapshot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using namespace w32windows;

namespace {

const char kUsage[] =
    "usage: w32-windows                          every process, its windows and their controls\n"
    "       w32-windows <pid>                    one process\n"
    "       w32-windows --raw <pid>              the snapshot as the process wrote it\n"
    "       w32-windows [--timeout S] type   <target> <id> TEXT     type TEXT over the edit's "
    "text\n"
    "       w32-windows [--timeout S] check  <target> <id> [on|off] tick (default) or untick\n"
    "       w32-windows [--timeout S] select <target> <id> ENTRY    choose a list entry: its "
    "text,\n"
    "                                                               or #N, the N-th from 0\n"
    "       w32-windows [--timeout S] press  <target> <id>          press a button\n"
    "       w32-windows [--timeout S] close  <target>               close the window\n"
    "       w32-windows [--timeout S] wait   <target> [<id> [TEXT]] wait for the window, its\n"
    "                                                               control, the control's text\n"
    "<target>: PID (its one top-level window) | --caption TEXT | --pid PID --caption TEXT |\n"
    "          --hwnd HANDLE [--pid PID]\n"
    "Each command waits up to S seconds (default 10) for the window, and for its thread to carry\n"
    "the input out and come back to its messages, the program done with it. Exit code: 0 done,\n"
    "1 refused (the control is disabled, hidden or of another kind), 2 usage,\n"
    "3 the window or control did not appear, or the program did not take the input, in time.\n";

int UsageError() {
    std::cerr << kUsage;
    return 2;
}

std::string Describe(const WindowState& w) {
    std::string d = w.kind + " \"" + w.text + "\"";
    if (w.parent)
        d = "id " + std::to_string(w.id) + " " + d;
    d += w.visible ? (w.shown ? " visible" : " visible (parent hidden)") : " hidden";
    d += w.enabled ? "" : " disabled";
    d += w.focused ? " focused" : "";
    if (!w.fontFace.empty())
        d += " font \"" + w.fontFace + "\" " + std::to_string(w.fontHeight) +
             (w.Bold() ? " bold" : "");
    if (w.paint.painted && w.paint.hasBrush && !w.paint.nullBrush) {
        char colours[64];
        std::snprintf(colours, sizeof colours, " colours bk %06x brush %06x%s", w.paint.bkColor,
                      w.paint.brushColor, w.paint.answered ? "" : " (default)");
        d += colours;
    }
    if (w.lineCount >= 0)
        d += " lines " + std::to_string(w.lineCount) + " first " +
             std::to_string(w.firstVisibleLine);
    if (w.selection >= 0)
        d += " selection " + std::to_string(w.selection);
    if (w.check > 0)
        d += " checked";
    if (!w.image.empty())
        d += " " + w.image;
    return d;
}

void PrintTree(const ProcessWindows& p, const WindowState& w, int depth) {
    std::cout << std::string(2 * depth, ' ') << Describe(w) << "\n";
    for (const WindowState* child : p.Children(w))
        PrintTree(p, *child, depth + 1);
}

void Print(const ProcessWindows& p) {
    std::cout << "process " << p.pid << "\n";
    for (const WindowState* top : p.TopLevel())
        PrintTree(p, *top, 1);
}

int List(int argc, char** argv) {
    std::string first = argc > 1 ? argv[1] : "";
    if (first == "--raw" && argc == 3) {
        std::ifstream in(host::MachinePath("windows") + "/" + argv[2] + ".txt");
        if (!in) {
            std::cerr << "w32-windows: process " << argv[2] << " shows no windows\n";
            return 1;
        }
        std::cout << in.rdbuf();
        return 0;
    }
    if (argc == 2) {
        ProcessWindows p;
        if (!ReadProcess(std::atoi(argv[1]), &p)) {
            std::cerr << "w32-windows: process " << argv[1] << " shows no windows\n";
            return 1;
        }
        Print(p);
        return 0;
    }
    if (argc > 2)
        return UsageError();
    for (const auto& p : ReadAllProcesses())
        Print(p);
    return 0;
}

bool Number(const std::string& text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

// Takes the target from the front of the arguments; false when there is none.
bool TakeTarget(std::vector<std::string>& args, Target* target) {
    long long n = 0;
    if (!args.empty() && Number(args[0], &n)) {
        target->pid = static_cast<int>(n);
        args.erase(args.begin());
        return target->pid > 0;
    }
    bool named = false;
    while (args.size() >= 2 &&
           (args[0] == "--pid" || args[0] == "--caption" || args[0] == "--hwnd")) {
        if (args[0] == "--caption")
            target->caption = args[1];
        else if (!Number(args[1], &n) || n <= 0)
            return false;
        else if (args[0] == "--pid")
            target->pid = static_cast<int>(n);
        else
            target->hwnd = static_cast<unsigned long long>(n);
        named = named || args[0] != "--pid";
        args.erase(args.begin(), args.begin() + 2);
    }
    return named;
}

bool ControlId(const std::string& text, int* id) {
    long long n = 0;
    if (!Number(text, &n) || n <= 0 || n > 0xFFFF)
        return false;
    *id = static_cast<int>(n);
    return true;
}

// The input of an action's arguments after the target; false for a wrong count or form.
bool TakeInput(const std::string& action, const std::vector<std::string>& args, Input* input) {
    int id = 0;
    size_t n = args.size();
    if (action == "close")
        return n == 0 && (*input = Input::Close(), true);
    if (n == 0 || !ControlId(args[0], &id))
        return false;
    if (action == "type" && n == 2)
        *input = Input::Type(id, args[1]);
    else if (action == "check" && (n == 1 || (n == 2 && (args[1] == "on" || args[1] == "off"))))
        *input = Input::Check(id, n == 1 || args[1] == "on");
    else if (action == "select" && n == 2)
        *input = Input::Select(id, args[1]);
    else if (action == "press" && n == 1)
        *input = Input::Press(id);
    else
        return false;
    return true;
}

int Report(const DriveResult& result) {
    switch (result.status) {
    case DriveStatus::Done:
        if (!result.message.empty())
            std::cout << result.message << "\n";
        return 0;
    case DriveStatus::Refused:
        std::cerr << "w32-windows: refused: " << result.message << "\n";
        return 1;
    default:
        std::cerr << "w32-windows: timed out: " << result.message << "\n";
        return 3;
    }
}

int Act(std::vector<std::string> args) {
    int limitMs = kDriveLimitMs;
    long long seconds = 0;
    if (args.size() >= 2 && args[0] == "--timeout") {
        if (!Number(args[1], &seconds) || seconds <= 0 || seconds > 3600)
            return UsageError();
        limitMs = static_cast<int>(seconds * 1000);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return UsageError();
    std::string action = args[0];
    args.erase(args.begin());
    Target target;
    if (!TakeTarget(args, &target))
        return UsageError();
    if (action == "wait") {
        int id = 0;
        if (args.size() > 2 || (!args.empty() && !ControlId(args[0], &id)))
            return UsageError();
        std::optional<std::string> text;
        if (args.size() == 2)
            text = args[1];
        return Report(WaitFor(target, id, text, limitMs));
    }
    Input input;
    if (!TakeInput(action, args, &input))
        return UsageError();
    return Report(Drive(target, input, limitMs));
}

bool IsAction(const std::string& word) {
    for (const char* action : {"type", "check", "select", "press", "close", "wait", "--timeout"})
        if (word == action)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc > 1 && IsAction(argv[1]))
        return Act(std::vector<std::string>(argv + 1, argv + argc));
    return List(argc, argv);
}
