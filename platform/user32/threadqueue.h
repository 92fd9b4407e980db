// The message queue of a thread: posted messages, messages sent from other
// threads, input from other processes, the quit request, and the thread's focus window.
//
// A thread gets its queue the first time it uses a window function. When the
// thread ends, its windows are destroyed (their procedures are not called, as
// the thread that would run them is gone) and messages still being sent to it
// return 0 to their senders.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace user32 {

// A message sent from another thread, delivered when the owner thread next
// looks at its queue; the sender waits for the result.
struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
    std::weak_ptr<struct ThreadQueue> sender;
};

struct QueuedInput;

struct ThreadQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<std::shared_ptr<QueuedInput>> input; // from other processes (input.h)
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    DWORD threadId = GetCurrentThreadId(); // made on its own thread
    uint64_t generation = 0;               // counts posted messages
    bool wakeForPaint = false;             // another thread changed one of this thread's windows
    // Only the owner thread touches these.
    std::atomic<HWND> focus{nullptr}; // read by the snapshot from any thread
    int depth = 0;                    // window calls under way on this thread
    bool painting = false;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();

// Handles every message other threads have sent to this thread; true if there was one.
bool DeliverSentMessages(ThreadQueue& queue);

// Adds a posted message to a queue; false when its thread has ended.
bool PostToQueue(ThreadQueue& queue, const MSG& message);

// Paints what changed on this thread's windows and writes the window snapshot.
void PaintAndPublish();
// Paints what changed on this thread's windows (calling their parents' procedures).
void PaintPending(ThreadQueue& queue);
// Writes the window snapshot of the process when a window changed since the last one.
void PublishSnapshot();

// Marks a window call on this thread; the outermost one paints and publishes
// when it ends, so that every change is visible once the product's call returns.
class WindowCall {
  public:
    WindowCall();
    ~WindowCall();
    WindowCall(const WindowCall&) = delete;
    WindowCall& operator=(const WindowCall&) = delete;

  private:
    std::shared_ptr<ThreadQueue> queue_;
};

} // namespace user32
