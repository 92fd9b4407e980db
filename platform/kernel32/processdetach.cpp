// The list of clean-ups that ExitProcess and the C runtime's exit run at a process's end.
#include "processdetach.h"

#include <atomic>
#include <cstdlib>

namespace k32 {
namespace {

// A fixed list without locks: it is read at the end, possibly from a thread that stopped others.
const int kMostCleanUps = 16;
std::atomic<void (*)()> cleanUps[kMostCleanUps];
std::atomic<int> cleanUpCount{0};
std::atomic<bool> ran{false};

} // namespace

void AtProcessDetach(void (*cleanUp)()) {
    static const bool atExit = (std::atexit(RunProcessDetach), true);
    (void)atExit;
    int slot = cleanUpCount.fetch_add(1);
    if (slot < kMostCleanUps)
        cleanUps[slot].store(cleanUp);
}

void RunProcessDetach() {
    if (ran.exchange(true))
        return;
    int count = cleanUpCount.load();
    for (int i = count < kMostCleanUps ? count : kMostCleanUps; i-- > 0;)
        if (auto cleanUp = cleanUps[i].load())
            cleanUp();
}

} // namespace k32
