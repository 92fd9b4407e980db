// Thread objects of kernel32: signalled when their thread ends, holding its exit code.
//
// A thread made by CreateThread runs on a host thread of its own; its object
// lives as long as the thread runs or a handle names it. Other threads (the
// main thread, threads the host or a library starts) get an object when they
// first ask for their own, through the pseudo handle GetCurrentThread().
// Thread ids are the host's thread ids, so that the main thread's id is its
// process's id. ExitThread unwinds the calling thread's stack (destructors
// run); the main thread that calls it ends alone, and the process ends when
// its last thread does, with code 0 rather than the thread's.
#pragma once

#include "events_signal.h"
#include "handles.h"

#include <atomic>
#include <memory>

namespace k32 {

class ThreadObject : public KernelObject {
  public:
    ThreadObject() = default;
    // The object of a thread that runs already.
    explicit ThreadObject(DWORD id) { Started(id); }

    // WAIT_OBJECT_0 once the thread has ended.
    DWORD Wait(DWORD timeoutMs) override { return Ended().Wait(timeoutMs); }

    // STILL_ACTIVE while the thread runs, then the code it ended with.
    DWORD ExitCode() const;
    // The thread's id; for a thread just created, once it has started.
    DWORD Id();

    // Called by the thread itself when it starts.
    void Started(DWORD id);
    // Marks the thread ended with the given code: waits on it return from now on.
    void End(DWORD exitCode);

  private:
    Signal Ended() { return Signal(&ended_, true, false); }
    Signal Running() { return Signal(&running_, true, false); }

    std::atomic<uint32_t> ended_{Signal::Initial(false)};
    std::atomic<uint32_t> running_{Signal::Initial(false)};
    std::atomic<DWORD> exitCode_{STILL_ACTIVE};
    std::atomic<DWORD> id_{0};
};

// The object of the calling thread (made on first use for threads CreateThread did not start).
std::shared_ptr<ThreadObject> CurrentThreadObject();

} // namespace k32
