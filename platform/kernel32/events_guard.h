// The machine-wide lock under which named events are opened and created.
//
// A robust, process-shared mutex in the page <directory>/.lock, mapped once per
// process and directory. Taken and released without contention it costs no
// system call. A process that dies holding it, by kill -9 too, hands it on to
// the next taker (EOWNERDEAD), which carries on: what the dead process left
// half done is a file without holders, which the protocol treats as stale.
#pragma once

#include <windows.h>

#include <string>

namespace k32 {

class EventDirectoryLock {
  public:
    // Creates the directory and its lock page on first use.
    explicit EventDirectoryLock(const std::string& directory);
    ~EventDirectoryLock();
    EventDirectoryLock(const EventDirectoryLock&) = delete;
    EventDirectoryLock& operator=(const EventDirectoryLock&) = delete;

    // ERROR_SUCCESS when the lock is held, else why not.
    DWORD Error() const { return error_; }

  private:
    void* mutex_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

} // namespace k32
