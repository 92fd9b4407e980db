// Setting, resetting and waiting on a signal word with the host's futex.
#include "events_signal.h"

#include "../host/clock.h"

#include <chrono>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace k32 {
namespace {

constexpr uint32_t kSignalled = 1;
constexpr uint32_t kOneSet = 2;

// A setter in another process that dies between its change of the word and its
// wake-up leaves the waiters asleep on a signalled word: a waiter on a shared
// word looks again this often, whatever its timeout.
constexpr std::chrono::milliseconds kSharedRecheck{500};

uint32_t* Address(std::atomic<uint32_t>* word) {
    return reinterpret_cast<uint32_t*>(word);
}

int PrivacyFlag(bool shared) {
    return shared ? 0 : FUTEX_PRIVATE_FLAG;
}

// Sleeps while the word still holds `seen`, until a wake or the absolute deadline
// (CLOCK_MONOTONIC, the clock of std::chrono::steady_clock); null deadline: no limit.
void FutexWait(std::atomic<uint32_t>* word, uint32_t seen, const timespec* deadline, bool shared) {
    syscall(SYS_futex, Address(word), FUTEX_WAIT_BITSET | PrivacyFlag(shared), seen, deadline,
            nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(std::atomic<uint32_t>* word, bool shared) {
    syscall(SYS_futex, Address(word), FUTEX_WAKE | PrivacyFlag(shared), INT_MAX, nullptr, nullptr,
            0);
}

timespec ToTimespec(std::chrono::steady_clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

} // namespace

void Signal::Set() const {
    uint32_t seen = word_->load(std::memory_order_relaxed);
    while (!word_->compare_exchange_weak(seen, (seen + kOneSet) | kSignalled,
                                         std::memory_order_acq_rel))
        ;
    FutexWakeAll(word_, shared_);
}

void Signal::Reset() const {
    word_->fetch_and(~kSignalled, std::memory_order_acq_rel);
}

bool Signal::TryTake(uint32_t seen) const {
    if (!(seen & kSignalled))
        return false;
    return manualReset_ ||
           word_->compare_exchange_strong(seen, seen & ~kSignalled, std::memory_order_acq_rel);
}

DWORD Signal::Wait(DWORD timeoutMs) const {
    const bool forever = timeoutMs == INFINITE;
    const auto deadline = host::DeadlineAfter(forever ? 0 : timeoutMs);
    const uint32_t first = word_->load(std::memory_order_acquire);
    for (;;) {
        uint32_t seen = word_->load(std::memory_order_acquire);
        if (TryTake(seen))
            return WAIT_OBJECT_0;
        if (manualReset_ && (seen & ~kSignalled) != (first & ~kSignalled))
            return WAIT_OBJECT_0; // set and reset again while this thread waited
        const auto now = std::chrono::steady_clock::now();
        if (!forever && now >= deadline)
            return WAIT_TIMEOUT;
        auto until = shared_ ? now + kSharedRecheck : deadline;
        if (!forever && deadline < until)
            until = deadline;
        const timespec limit = ToTimespec(until);
        FutexWait(word_, seen, forever && !shared_ ? nullptr : &limit, shared_);
    }
}

} // namespace k32
