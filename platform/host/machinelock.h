// Locks shared by the processes of one emulated machine.
#pragma once

#include <string>

namespace host {

// flock(), through the fault table (faults.h).
int Flock(int fd, int operation);

// Flock() that carries on through signals; 0 or -1 with errno as flock sets it.
int FlockRetrying(int fd, int operation);

// Holds an exclusive lock on <prefix>/locks/<name> for its lifetime, so that a
// read-modify-write of state that several processes change (a value built up
// by appending) runs in one process at a time. Every thread takes the lock on
// its own open file, so threads of one process exclude each other as well.
// Held() is false when the lock file could not be opened; the caller then goes
// on unguarded, as it would have without the lock.
class MachineLock {
  public:
    explicit MachineLock(const std::string& name);
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace host
