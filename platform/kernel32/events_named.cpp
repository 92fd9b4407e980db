// Named events: one shared file per name, held through open-description record locks.
#include "events.h"
#include "events_guard.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/machine.h"

#include <cerrno>
#include <mutex>
#include <sys/mman.h>

namespace k32 {
namespace {

// What an event's file holds; a holder maps it shared when it first needs the word.
struct EventPage {
    uint32_t manualReset;
    std::atomic<uint32_t> word;
};

// The same bytes, as a creator writes them.
struct EventPageImage {
    uint32_t manualReset;
    uint32_t word;
};
static_assert(sizeof(EventPage) == sizeof(EventPageImage), "one layout");

struct Creation {
    bool manualReset;
    bool initialState;
};

DWORD ErrorFromErrno() {
    return host::Win32ErrorFromErrno(errno);
}

// A holder's lock; nobody ever takes a write lock, so it is granted at once.
bool TakeHolderLock(int fd) {
    struct flock lock = host::FirstByteLock(F_RDLCK);
    return host::Fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

enum class Others { None, Some, Unknown };

// Whether another open description holds the file, which is what makes the event exist.
Others OtherHolders(int fd) {
    struct flock lock = host::FirstByteLock(F_WRLCK);
    if (host::Fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return Others::Unknown;
    return lock.l_type == F_UNLCK ? Others::None : Others::Some;
}

DWORD StartAfresh(int fd, const Creation& creation) {
    EventPageImage image{creation.manualReset, Signal::Initial(creation.initialState)};
    ssize_t written = host::Pwrite(fd, &image, sizeof image, 0);
    if (written < 0)
        return ErrorFromErrno();
    return written == sizeof image ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// A stale file is removed while it still has its name; an opener that opened
// it before another one removed it finds it unnamed already.
void RemoveIfNamed(int fd, const std::string& path) {
    struct stat st;
    if (host::Fstat(fd, &st) == 0 && st.st_nlink > 0)
        host::Unlink(path.c_str());
}

// Makes `fd` a holder: joins the event when somebody else holds it, starts it
// afresh for a creation, and finds it stale otherwise. Runs under the directory
// lock, and closes `fd` on failure before that lock goes: a later opener must
// not take this descriptor's lock for a holder's.
DWORD Hold(int fd, const std::string& path, const Creation* creation, bool& existed) {
    DWORD error = ERROR_SUCCESS;
    Others others = TakeHolderLock(fd) ? OtherHolders(fd) : Others::Unknown;
    if (others == Others::Unknown) {
        error = ErrorFromErrno();
    } else if (others == Others::Some) {
        existed = true;
    } else if (creation) {
        error = StartAfresh(fd, *creation);
    } else {
        RemoveIfNamed(fd, path);
        error = ERROR_FILE_NOT_FOUND;
    }
    if (error)
        host::Close(fd);
    return error;
}

class NamedEvent : public EventObject {
  public:
    explicit NamedEvent(int fd) : fd_(fd) {}

    // Only closes: the lock goes with the descriptor's last copy (events.h).
    ~NamedEvent() override {
        if (page_)
            munmap(page_, sizeof(EventPage));
        host::Close(fd_);
    }

    int HostDescriptor() const override { return fd_; }

  protected:
    const Signal* Word() override {
        std::call_once(mapped_, [this] { Map(); });
        if (!page_)
            SetLastError(mapError_);
        return page_ ? &signal_ : nullptr;
    }

  private:
    void Map() {
        void* p = host::Mmap(sizeof(EventPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) {
            mapError_ = ErrorFromErrno();
            return;
        }
        page_ = static_cast<EventPage*>(p);
        signal_ = Signal(&page_->word, page_->manualReset != 0, true);
    }

    int fd_;
    std::once_flag mapped_;
    EventPage* page_ = nullptr;
    Signal signal_;
    DWORD mapError_ = ERROR_SUCCESS;
};

std::shared_ptr<EventObject> HoldNamedEvent(const char* name, const Creation* creation,
                                            bool& existed) {
    std::string fileName;
    DWORD error = EventFileName(name, fileName);
    const std::string directory = host::MachinePath("objects/events");
    const std::string path = directory + "/" + fileName;
    int fd = -1;
    if (!error && !creation) {
        // A missing file is a missing event: that answer needs no lock.
        fd = host::Open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            error = ErrorFromErrno();
    }
    if (!error) {
        EventDirectoryLock lock(directory);
        error = lock.Error();
        if (!error && creation) {
            // Under the lock, so that no opener removes the file between this open and the lock.
            fd = host::Open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                error = ErrorFromErrno();
        }
        if (!error)
            error = Hold(fd, path, creation, existed);
        else if (fd >= 0)
            host::Close(fd);
    }
    if (error) {
        SetLastError(error);
        return nullptr;
    }
    return std::make_shared<NamedEvent>(fd);
}

} // namespace

std::shared_ptr<EventObject> CreateNamedEvent(const char* name, bool manualReset, bool initialState,
                                              bool& existed) {
    Creation creation{manualReset, initialState};
    existed = false;
    return HoldNamedEvent(name, &creation, existed);
}

std::shared_ptr<EventObject> OpenNamedEvent(const char* name) {
    bool existed = false;
    return HoldNamedEvent(name, nullptr, existed);
}

} // namespace k32
