// Event objects of kernel32: unnamed events inside a process, named events across the machine.
//
// An event's state is a Signal word (events_signal.h). An unnamed event keeps
// its word in the process's own memory. A named event keeps it in a small file
// per name, <prefix>/objects/events/<escaped name>, that every holder maps
// shared, so that a SetEvent in one process wakes a wait in any other.
//
// A named event exists exactly while some process holds a handle to it:
//  - every handle has its own open description of the file and keeps a read
//    lock (an open-description record lock, F_OFD_SETLK) on its first byte.
//    "The event exists" means that the file exists and somebody else holds
//    such a lock, which F_OFD_GETLK tells without taking or disturbing any.
//    A holder that dies, by kill -9 too, loses its lock with its descriptors,
//    so its event is gone at once; the file it leaves behind is stale, and
//    the next OpenEventA removes it, or the next CreateEventA starts it again.
//  - opening and creating happen one at a time on the machine, under a
//    robust process-shared mutex in <prefix>/objects/events/.lock (events_guard.h):
//    an opener takes its lock first and only then looks for other holders,
//    and two openers of a stale file must never take each other's fresh
//    locks for holders. A creator that finds no other holder writes the
//    file's state afresh, which nobody can watch half done: every would-be
//    holder waits for the mutex. An open of a missing name takes no lock at
//    all: the file is not there.
//  - a close only closes the descriptor: with the last lock the event is
//    gone, file or not. It never unlocks explicitly either, since a child that
//    inherited the descriptor shares its lock and must keep the event alive.
//  - waits, SetEvent and ResetEvent are atomic operations on the mapped
//    word, with no lock. A handle maps the file only when it first needs the
//    word, so that a probe (OpenEventA, CloseHandle) costs four system calls:
//    open, lock, look for others, close. A mapping keeps the open description
//    (and so the lock) too; a handle unmaps before it closes.
//
// Names are case-sensitive. "Global\" and "Local\" name the same namespace on
// this machine and are dropped; any other backslash is a namespace that does
// not exist (ERROR_PATH_NOT_FOUND); a name longer than MAX_PATH is refused with
// ERROR_FILENAME_EXCED_RANGE. A name is escaped into a file name (characters
// other than letters, digits, '_' and '-' as %XX); an escaped name too long for
// the host's file names becomes "~" and a 64-bit digest of the name.
#pragma once

#include "events_signal.h"
#include "handles.h"

#include <atomic>
#include <memory>
#include <string>

namespace k32 {

// What SetEvent, ResetEvent and the waits see of any event.
class EventObject : public KernelObject {
  public:
    // False with the last error set when the event's state cannot be reached.
    bool Set();
    bool Reset();
    DWORD Wait(DWORD timeoutMs) override;

  protected:
    // The event's signal word; null with the last error set when it cannot be reached.
    virtual const Signal* Word() = 0;
};

// An unnamed event: its word lives in this process only.
class LocalEvent : public EventObject {
  public:
    LocalEvent(bool manualReset, bool initialState);

  protected:
    const Signal* Word() override { return &signal_; }

  private:
    std::atomic<uint32_t> word_;
    Signal signal_;
};

// A named event's file below the event directory, or a Win32 error code when
// the name cannot name an event (see above). Empty names are the caller's case.
DWORD EventFileName(const char* name, std::string& fileName);

// The named event, created when it does not exist; null with the last error set
// on failure. `existed` tells whether it was there already.
std::shared_ptr<EventObject> CreateNamedEvent(const char* name, bool manualReset, bool initialState,
                                              bool& existed);

// The named event when it exists; null with ERROR_FILE_NOT_FOUND when not.
std::shared_ptr<EventObject> OpenNamedEvent(const char* name);

} // namespace k32
