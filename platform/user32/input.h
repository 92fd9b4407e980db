// Input from other processes (inputformat.h), carried out on the thread that owns the window.
//
// The channel's threads never touch a window: they queue each request to the owner thread's
// queue and wait for its answer. The owner carries it out when it next gets or peeks a message
// and no posted message is waiting (input comes after posted messages, as on Windows), also in
// a modal loop or a message box. The answer goes out when the thread next runs out of messages
// (GetMessageA would wait, PeekMessageA finds none): by then the program has done all that
// the input made it do, its snapshot is written, and a driver may read the result or go on.
// An action that opens a modal loop (a button whose program shows a message box) is answered
// when that loop runs out of messages, so that a driver can go on to answer the box; one that
// ends the thread or the process is answered at that end. A thread that never looks at its
// messages never carries a request out: the request is dropped at its limit.
#pragma once

#include "inputformat.h"

#include <condition_variable>
#include <mutex>

namespace user32 {

struct ThreadQueue;

// A request in a thread's queue. Whoever answers it writes the reply to its connection at once
// (under the lock), so that the answer is out before the owner thread goes on, even to end
// the process.
struct QueuedInput {
    enum class State { Queued, Running, Finished, Answered, Dropped };
    w32windows::InputRequest request;
    int connection = -1;
    std::mutex lock;
    std::condition_variable answered;
    State state = State::Queued;
    w32windows::InputReply result; // once Finished
    const ThreadQueue* taker = nullptr;
};

// Listens for input on the current machine's socket of this process (again, when the machine
// changed); called whenever the snapshot is written.
void ServeInput();
// Stops listening: the process shows no windows.
void StopServingInput();

// Carries out the oldest request queued to the calling thread; true if there was one.
bool DeliverInput(ThreadQueue& queue);
// Answers the requests that this thread took: it has run out of messages, or ends.
void AnswerTakenInput(const ThreadQueue& queue);
// Answers a request (once; later answers are ignored).
void AnswerInput(QueuedInput& input, const w32windows::InputReply& reply);
// Sends the reply on the request's connection; its lock is held.
void SendReplyLocked(QueuedInput& input, const w32windows::InputReply& reply);

// Does what the user's input does, on the calling thread, which owns the request's window.
w32windows::InputReply CarryOut(const w32windows::InputRequest& request);

} // namespace user32
