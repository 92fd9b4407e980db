// Thread queues: made on a thread's first window call, torn down when the thread ends.
#include "threadqueue.h"

#include "input.h"
#include "window.h"

namespace user32 {
namespace {

// Ends the thread's windows and answers its pending senders when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    ~QueueHolder() {
        std::deque<std::shared_ptr<SentMessage>> pending;
        std::deque<std::shared_ptr<QueuedInput>> input;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            queue->alive = false;
            pending.swap(queue->sent);
            input.swap(queue->input);
        }
        for (auto& i : input)
            AnswerInput(*i, {"gone", "the thread that owns the window has ended"});
        AnswerTakenInput(*queue);
        for (auto& s : pending) {
            if (auto sender = s->sender.lock()) {
                std::lock_guard<std::mutex> guard(sender->lock);
                s->done = true;
                sender->changed.notify_all();
            }
        }
        for (const auto& w : AllWindows())
            if (w->thread == queue)
                DestroyQuietly(w->hwnd);
        PublishSnapshot(); // not PaintAndPublish: this thread's queue is going
    }
};

} // namespace

std::shared_ptr<ThreadQueue> CurrentQueue() {
    thread_local QueueHolder holder;
    return holder.queue;
}

bool PostToQueue(ThreadQueue& queue, const MSG& message) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.alive)
        return false;
    queue.posted.push_back(message);
    ++queue.generation;
    queue.changed.notify_all();
    return true;
}

bool DeliverSentMessages(ThreadQueue& queue) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> s;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.sent.empty())
                return any;
            s = queue.sent.front();
            queue.sent.pop_front();
        }
        any = true;
        LRESULT result = 0;
        {
            WindowCall call;
            result = CallWindow(s->hwnd, s->message, s->wParam, s->lParam);
        }
        if (auto sender = s->sender.lock()) {
            std::lock_guard<std::mutex> guard(sender->lock);
            s->result = result;
            s->done = true;
            sender->changed.notify_all();
        }
    }
}

WindowCall::WindowCall() : queue_(CurrentQueue()) {
    ++queue_->depth;
}

WindowCall::~WindowCall() {
    if (--queue_->depth == 0)
        PaintAndPublish();
}

} // namespace user32
