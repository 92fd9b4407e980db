// The process's input socket (inputformat.h): a listening thread, and a thread per connection
// that hands its request to the window's own thread and waits for it to be answered.
//
// The socket calls go past the fault table (host/faults.h), as the snapshot's readers do: the
// channel is the machine's keyboard and mouse, and a fault a test injects is for the program's
// own calls, not for the hands that drive it.
#include "../host/machine.h"
#include "../kernel32/processdetach.h"

#include "input.h"
#include "threadqueue.h"
#include "window.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace user32;
using w32windows::InputRequest;

namespace {

// A connection that sends nothing for this long is dropped.
const int kRequestSeconds = 5;

struct Listening {
    std::string path; // empty when not listening
    int fd = -1;
    pid_t owner = 0; // a child forked from the process must leave the parent's socket alone
};

std::mutex& ChannelLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

Listening& Current() {
    static auto* listening = new Listening;
    return *listening;
}

// Hands the request to the thread that owns its window and waits, up to its limit, for its
// answer; a request still queued then is dropped, so that it never happens later.
void Route(const InputRequest& request, int connection) {
    auto input = std::make_shared<QueuedInput>();
    input->request = request;
    input->connection = connection;
    auto window = FindWindowRecord(reinterpret_cast<HWND>(request.window));
    std::shared_ptr<ThreadQueue> thread;
    if (window) {
        std::lock_guard<std::mutex> guard(WindowLock());
        thread = window->thread;
    }
    if (!thread) {
        AnswerInput(*input, {"gone", "there is no window " + std::to_string(request.window)});
        return;
    }
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(thread->lock);
        if (thread->alive) {
            thread->input.push_back(input);
            thread->changed.notify_all();
            queued = true;
        }
    }
    if (!queued) {
        AnswerInput(*input, {"gone", "the thread that owns the window has ended"});
        return;
    }
    std::unique_lock<std::mutex> guard(input->lock);
    auto limit = std::chrono::milliseconds(request.limitMs > 0 ? request.limitMs : 0);
    if (input->answered.wait_for(guard, limit,
                                 [&] { return input->state == QueuedInput::State::Answered; }))
        return;
    std::string ms = std::to_string(request.limitMs) + " ms";
    if (input->state != QueuedInput::State::Queued) {
        SendReplyLocked(*input, {"timeout", "the window's thread took the input but has not come "
                                            "back to its messages in " +
                                                ms});
        return;
    }
    SendReplyLocked(*input, {"timeout", "the window's thread did not look at its messages in " +
                                            ms + " (it is busy or hung); the input was dropped"});
    input->state = QueuedInput::State::Dropped;
}

void Serve(int connection) {
    timeval wait{kRequestSeconds, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ssize_t size = recv(connection, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    InputRequest request;
    if (size > 0 && recv(connection, &line[0], line.size(), 0) == size) {
        if (w32windows::ParseInputRequest(line, &request)) {
            Route(request, connection);
        } else {
            std::string answer =
                w32windows::FormatInputReply({"refused", "the request is not understood"});
            send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }
    close(connection);
}

void Listen(int listener) {
    for (;;) {
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            std::thread(Serve, connection).detach();
        else if (errno != EINTR && errno != ECONNABORTED && errno != EMFILE && errno != ENFILE)
            break; // shut down: the process stopped listening here
    }
    close(listener);
}

int Bind(const std::string& path) {
    std::string address;
    int folder = -1;
    if (!w32windows::SocketAddressPath(path, &address, &folder))
        return -1;
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    address.copy(name.sun_path, sizeof name.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    unlink(path.c_str()); // a socket left by an ended process that had this pid
    if (fd >= 0 &&
        (bind(fd, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0 || listen(fd, 16) != 0)) {
        close(fd);
        fd = -1;
    }
    if (folder >= 0)
        close(folder);
    return fd;
}

// Ends listening; the lock is held.
void StopLocked() {
    Listening& now = Current();
    if (now.path.empty())
        return;
    if (now.owner == getpid()) {
        shutdown(now.fd, SHUT_RDWR); // wakes the listening thread, which closes the socket
        unlink(now.path.c_str());
    }
    now = Listening{};
}

// As the snapshot's clean-up: another thread may be stopped holding the lock.
void RemoveAtExit() {
    std::unique_lock<std::mutex> guard(ChannelLock(), std::try_to_lock);
    if (guard.owns_lock() && !Current().path.empty() && Current().owner == getpid())
        unlink(Current().path.c_str());
}

} // namespace

namespace user32 {

void ServeInput() {
    std::string path = w32windows::InputSocketPath(getpid());
    std::lock_guard<std::mutex> guard(ChannelLock());
    static bool registered = (k32::AtProcessDetach(RemoveAtExit), true);
    (void)registered;
    if (Current().path == path)
        return;
    StopLocked();
    int fd = Bind(path);
    if (fd < 0)
        return; // the windows stay, only not driven from outside
    Current() = Listening{path, fd, getpid()};
    std::thread(Listen, fd).detach();
}

void StopServingInput() {
    std::lock_guard<std::mutex> guard(ChannelLock());
    StopLocked();
}

} // namespace user32
