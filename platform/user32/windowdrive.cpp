// Driving other processes' windows: finding the target in the snapshots, and one request and
// its reply on the process's input socket.
#include "windowdrive.h"

#include "inputformat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace w32windows {
namespace {

using Clock = std::chrono::steady_clock;

const auto kPollInterval = std::chrono::milliseconds(20);
// Beyond the limit given to the window's thread, the time its answer may take to come back.
const int kReplyGraceMs = 2000;

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The control with the id inside the top-level window: of several, the one shown.
const WindowState* FindControl(const ProcessWindows& p, const WindowState& top, int id) {
    const WindowState* first = nullptr;
    std::vector<const WindowState*> pending = p.Children(top);
    while (!pending.empty()) {
        const WindowState* w = pending.front();
        pending.erase(pending.begin());
        if (w->id == id) {
            if (w->shown)
                return w;
            if (!first)
                first = w;
        }
        auto inner = p.Children(*w);
        pending.insert(pending.end(), inner.begin(), inner.end());
    }
    return first;
}

struct Found {
    ProcessWindows process;
    WindowState window;
    const WindowState* control = nullptr; // into process
};

// The target's top-level windows in one process.
std::vector<const WindowState*> Candidates(const ProcessWindows& p, const Target& target) {
    std::vector<const WindowState*> all = p.TopLevel(), matching, shown;
    for (const WindowState* w : all) {
        bool match = target.hwnd ? w->hwnd == target.hwnd
                                 : target.caption.empty() || w->text == target.caption;
        if (match)
            matching.push_back(w);
        if (match && w->shown)
            shown.push_back(w);
    }
    return shown.empty() ? matching : shown;
}

// Finds the target (and its control) in the snapshots now; false with the reason.
bool Resolve(const Target& target, int id, Found* found, std::string* why) {
    std::vector<ProcessWindows> processes;
    ProcessWindows one;
    if (target.pid && ReadProcess(target.pid, &one))
        processes.push_back(one);
    else if (!target.pid)
        processes = ReadAllProcesses();
    int owners = 0;
    for (const auto& p : processes) {
        auto candidates = Candidates(p, target);
        if (candidates.empty())
            continue;
        if (++owners > 1) {
            *why = "several processes show " + target.Describe() + ": give the pid";
            return false;
        }
        if (candidates.size() > 1 && target.caption.empty() && !target.hwnd) {
            *why = "process " + std::to_string(p.pid) +
                   " shows several top-level windows: give the caption";
            return false;
        }
        found->process = p;
        found->window = *candidates.front();
    }
    if (owners == 0) {
        *why = "no process shows " + target.Describe();
        return false;
    }
    if (id == 0)
        return true;
    found->control = FindControl(found->process, found->window, id);
    if (!found->control)
        *why = "\"" + found->window.text + "\" has no control " + std::to_string(id);
    return found->control != nullptr;
}

// Waits until the target resolves and the predicate holds; false with the last reason.
template <class Holds>
bool Await(const Target& target, int id, Clock::time_point deadline, Found* found, std::string* why,
           Holds holds) {
    for (;;) {
        if (Resolve(target, id, found, why) && holds(*found, why))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

int Connect(int pid) {
    std::string address;
    int folder = -1;
    if (!SocketAddressPath(InputSocketPath(pid), &address, &folder))
        return -1;
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    address.copy(name.sun_path, sizeof name.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0) {
        close(fd);
        fd = -1;
    }
    if (folder >= 0)
        close(folder);
    return fd;
}

DriveResult FromReply(const InputReply& reply, int pid) {
    DriveResult r;
    r.pid = pid;
    r.message = reply.message;
    r.status = reply.status == "done"      ? DriveStatus::Done
               : reply.status == "refused" ? DriveStatus::Refused
               : reply.status == "timeout" ? DriveStatus::Timeout
                                           : DriveStatus::Gone;
    return r;
}

// One request on the process's socket and its reply; false when the process takes no input.
bool Exchange(int pid, const InputRequest& request, DriveResult* result) {
    int fd = Connect(pid);
    if (fd < 0)
        return false;
    std::string line = FormatInputRequest(request);
    bool sent =
        send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    pollfd ready{fd, POLLIN, 0};
    int waited;
    do
        waited = sent ? poll(&ready, 1, request.limitMs + kReplyGraceMs) : -1;
    while (waited < 0 && errno == EINTR);
    std::string answer(64 * 1024, '\0');
    ssize_t got = waited > 0 ? recv(fd, &answer[0], answer.size(), 0) : -1;
    close(fd);
    InputReply reply;
    if (got > 0 && ParseInputReply(answer.substr(0, static_cast<size_t>(got)), &reply))
        *result = FromReply(reply, pid);
    else if (!sent)
        *result = {DriveStatus::Refused, "the request could not be sent (is its text too long?)",
                   pid};
    else
        *result = {DriveStatus::Timeout, "process " + std::to_string(pid) + " did not answer", pid};
    return true;
}

} // namespace

Target Target::Process(int pid) {
    Target t;
    t.pid = pid;
    return t;
}

Target Target::Caption(const std::string& caption, int pid) {
    Target t;
    t.pid = pid;
    t.caption = caption;
    return t;
}

std::string Target::Describe() const {
    std::string what = hwnd               ? "window " + std::to_string(hwnd)
                       : !caption.empty() ? "a window \"" + caption + "\""
                                          : "a window";
    return pid ? what + " of process " + std::to_string(pid) : what;
}

Input Input::Type(int id, const std::string& text) {
    return Input{"type", id, text};
}
Input Input::Check(int id, bool on) {
    return Input{"check", id, "", -1, on};
}
Input Input::Select(int id, const std::string& entry) {
    return Input{"select", id, entry};
}
Input Input::SelectIndex(int id, int index) {
    return Input{"select", id, "", index};
}
Input Input::Press(int id) {
    return Input{"press", id, ""};
}
Input Input::Close() {
    return Input{"close", 0, ""};
}

DriveResult Drive(const Target& target, const Input& input, int limitMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    Found found;
    std::string why;
    int id = input.action == "close" ? 0 : input.id;
    for (;;) {
        if (!Await(target, id, deadline, &found, &why,
                   [](const Found&, std::string*) { return true; }))
            return {DriveStatus::Gone, "waited " + std::to_string(limitMs) + " ms: " + why, 0};
        InputRequest request;
        request.action = input.action;
        request.window = found.window.hwnd;
        request.id = id;
        request.text = input.text;
        request.index = input.index;
        request.on = input.on;
        request.limitMs = std::max(RemainingMs(deadline), 1);
        DriveResult result;
        if (Exchange(found.process.pid, request, &result))
            return result;
        why = "process " + std::to_string(found.process.pid) + " takes no input";
        if (Clock::now() >= deadline) // it ended, or went on without windows
            return {DriveStatus::Gone, why, found.process.pid};
        std::this_thread::sleep_for(kPollInterval);
    }
}

DriveResult WaitFor(const Target& target, int id, std::optional<std::string> text, int limitMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    Found found;
    std::string why;
    auto hasText = [&](const Found& f, std::string* reason) {
        const std::string& now = f.control ? f.control->text : f.window.text;
        if (!text || now == *text)
            return true;
        *reason = (f.control ? "control " + std::to_string(id) : "the window") + " of \"" +
                  f.window.text + "\" has the text \"" + now + "\"";
        return false;
    };
    if (!Await(target, id, deadline, &found, &why, hasText))
        return {DriveStatus::Gone, "waited " + std::to_string(limitMs) + " ms: " + why, 0};
    return {DriveStatus::Done, "", found.process.pid};
}

} // namespace w32windows
