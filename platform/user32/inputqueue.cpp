// Input requests in a thread's queue: carried out in turn by the owner thread, and answered when
// it runs out of messages, ends, or ends the process.
#include "input.h"
#include "threadqueue.h"

#include "../kernel32/processdetach.h"

#include <sys/socket.h>
#include <vector>

using namespace user32;
using w32windows::InputReply;

namespace {

// The requests taken by some thread and not answered yet. Lock order: this, then a request's.
std::mutex& TakenLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::vector<std::shared_ptr<QueuedInput>>& Taken() {
    static auto* taken = new std::vector<std::shared_ptr<QueuedInput>>;
    return *taken;
}

// The answer a taken request gets now; its lock is held.
InputReply AnswerNow(const QueuedInput& input) {
    if (input.state == QueuedInput::State::Finished)
        return input.result;
    return {"done", "carried out; the program, still answering it, waits for messages (in a "
                    "dialog or message box that it opened)"};
}

// The process ends, perhaps from another thread stopped anywhere: nothing here may wait.
void AnswerAtExit() {
    std::unique_lock<std::mutex> guard(TakenLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return;
    for (auto& input : Taken()) {
        std::unique_lock<std::mutex> one(input->lock, std::try_to_lock);
        if (one.owns_lock() && input->state != QueuedInput::State::Answered &&
            input->state != QueuedInput::State::Dropped)
            SendReplyLocked(*input, AnswerNow(*input));
    }
}

} // namespace

namespace user32 {

void SendReplyLocked(QueuedInput& input, const InputReply& reply) {
    std::string line = w32windows::FormatInputReply(reply);
    send(input.connection, line.data(), line.size(), MSG_NOSIGNAL);
    input.state = QueuedInput::State::Answered;
    input.answered.notify_all();
}

void AnswerInput(QueuedInput& input, const InputReply& reply) {
    std::lock_guard<std::mutex> guard(input.lock);
    if (input.state != QueuedInput::State::Answered && input.state != QueuedInput::State::Dropped)
        SendReplyLocked(input, reply);
}

bool DeliverInput(ThreadQueue& queue) {
    std::shared_ptr<QueuedInput> next;
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (queue.input.empty())
            return false;
        next = queue.input.front();
        queue.input.pop_front();
    }
    static bool registered = (k32::AtProcessDetach(AnswerAtExit), true);
    (void)registered;
    {
        std::lock_guard<std::mutex> taken(TakenLock());
        std::lock_guard<std::mutex> guard(next->lock);
        if (next->state != QueuedInput::State::Queued)
            return true; // its driver gave up waiting
        next->state = QueuedInput::State::Running;
        next->taker = &queue;
        Taken().push_back(next);
    }
    InputReply reply;
    {
        WindowCall call;
        reply = CarryOut(next->request);
    }
    std::lock_guard<std::mutex> guard(next->lock);
    if (next->state == QueuedInput::State::Running) {
        next->result = reply;
        next->state = QueuedInput::State::Finished;
    }
    return true;
}

void AnswerTakenInput(const ThreadQueue& queue) {
    std::lock_guard<std::mutex> guard(TakenLock());
    auto& taken = Taken();
    for (size_t i = 0; i < taken.size();) {
        auto input = taken[i];
        if (input->taker != &queue) {
            ++i;
            continue;
        }
        std::lock_guard<std::mutex> one(input->lock);
        if (input->state != QueuedInput::State::Answered &&
            input->state != QueuedInput::State::Dropped)
            SendReplyLocked(*input, AnswerNow(*input));
        taken.erase(taken.begin() + static_cast<long>(i));
    }
}

} // namespace user32
