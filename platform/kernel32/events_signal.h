// The signalled state of an event or a thread: one 32-bit word, waited on with a futex.
//
// Bit 0 of the word is the signalled flag; the bits above count the Set calls,
// so that a waiter of a manual-reset event can tell that the event was set while
// it slept even when it was reset again before it woke (Windows releases every
// thread that waits when a manual-reset event is set).
//
// The word may live in memory that several processes map (shared = true). Every
// change is a single atomic operation and a waiter leaves no trace in the word,
// so a process killed at any moment, in a wait or in a Set, leaves it consistent
// and wedges nobody (a Set killed before its wake-up is seen at the waiters'
// next periodic look). That is why there is no mutex or condition variable here: a
// process-shared condition variable keeps per-waiter state that a killed waiter
// never gives back.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace k32 {

class Signal {
  public:
    Signal() = default;
    Signal(std::atomic<uint32_t>* word, bool manualReset, bool shared)
        : word_(word), manualReset_(manualReset), shared_(shared) {}

    // Signals the word and wakes every waiter; an auto-reset word lets one of them through.
    void Set() const;
    void Reset() const;
    // WAIT_OBJECT_0, or WAIT_TIMEOUT when the machine-time timeout (INFINITE: none) passes.
    DWORD Wait(DWORD timeoutMs) const;

    // The first state of a word: signalled or not, no Set counted yet.
    static uint32_t Initial(bool signalled) { return signalled ? 1u : 0u; }

  private:
    bool TryTake(uint32_t seen) const;

    std::atomic<uint32_t>* word_ = nullptr;
    bool manualReset_ = false;
    bool shared_ = false;
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex needs a plain lock-free 32-bit word");

} // namespace k32
