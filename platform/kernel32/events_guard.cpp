// The robust mutex page that serialises the opening and creation of named events.
#include "events_guard.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/machine.h"
#include "../host/machinelock.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>

namespace k32 {
namespace {

constexpr uint32_t kReady = 0x4b434c45; // the mutex in the page is initialised

struct GuardPage {
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
};

DWORD ErrorFromErrno() {
    return host::Win32ErrorFromErrno(errno);
}

void InitialiseMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// Maps the page, initialising it the first time anyone on the machine uses it;
// that first time is serialised with flock, once per process and directory.
DWORD MapGuardPage(const std::string& directory, GuardPage*& page) {
    if (!host::MakeDirectories(directory))
        return ErrorFromErrno();
    int fd = host::Open((directory + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return ErrorFromErrno();
    DWORD error = ERROR_SUCCESS;
    struct stat st;
    void* mapped = MAP_FAILED;
    if (host::FlockRetrying(fd, LOCK_EX) != 0 || host::Fstat(fd, &st) != 0 ||
        (st.st_size < static_cast<off_t>(sizeof(GuardPage)) &&
         host::Ftruncate(fd, sizeof(GuardPage)) != 0) ||
        (mapped = host::Mmap(sizeof(GuardPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)) ==
            MAP_FAILED) {
        error = ErrorFromErrno();
    } else {
        page = static_cast<GuardPage*>(mapped);
        if (page->ready.load(std::memory_order_acquire) != kReady) {
            InitialiseMutex(&page->mutex);
            page->ready.store(kReady, std::memory_order_release);
        }
    }
    // Unlocked by hand: the mapping keeps the open description, and with it the flock, alive.
    host::FlockRetrying(fd, LOCK_UN);
    host::Close(fd);
    return error;
}

// The page of a directory. Pages stay mapped for the life of the process, one
// per machine it has used, so that no lock outlives its page; a machine's
// directory is not removed and made again while its processes run.
DWORD GuardPageOf(const std::string& directory, GuardPage*& page) {
    static std::mutex* cacheLock = new std::mutex;
    static auto* cache = new std::map<std::string, GuardPage*>;
    std::lock_guard<std::mutex> guard(*cacheLock);
    auto it = cache->find(directory);
    if (it != cache->end()) {
        page = it->second;
        return ERROR_SUCCESS;
    }
    DWORD error = MapGuardPage(directory, page);
    if (!error)
        (*cache)[directory] = page;
    return error;
}

} // namespace

EventDirectoryLock::EventDirectoryLock(const std::string& directory) {
    GuardPage* page = nullptr;
    error_ = GuardPageOf(directory, page);
    if (error_)
        return;
    int r = pthread_mutex_lock(&page->mutex);
    if (r == EOWNERDEAD) // its last owner died holding it
        r = pthread_mutex_consistent(&page->mutex);
    if (r != 0) {
        error_ = host::Win32ErrorFromErrno(r);
        return;
    }
    mutex_ = &page->mutex;
}

EventDirectoryLock::~EventDirectoryLock() {
    if (mutex_)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex_));
}

} // namespace k32
