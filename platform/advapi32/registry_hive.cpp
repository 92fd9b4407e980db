// The hive journal files: replay, locked appends, repair of torn ends, compaction.
#include "registry_hive.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/machinelock.h"
#include "registry_roots.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace advapi {
namespace {

// A journal is compacted once it holds this much more than twice its compacted size.
constexpr off_t kCompactionSlack = 256 * 1024;
// A writer that keeps losing the race against compactions gives up after so many tries.
constexpr int kLockAttempts = 100;

std::atomic<unsigned> forkGeneration{0};

// Descriptors inherited through fork share their flock with the parent; a
// child must open its own.
unsigned ForkGeneration() {
    static const bool registered =
        pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); }) == 0;
    (void)registered;
    return forkGeneration.load(std::memory_order_relaxed);
}

LONG StatusFromErrno(int err) {
    return static_cast<LONG>(host::Win32ErrorFromErrno(err));
}

bool ReadAt(int fd, off_t offset, size_t size, std::string& bytes) {
    bytes.resize(size);
    if (host::Lseek(fd, offset, SEEK_SET) < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = host::Read(fd, &bytes[done], size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

// One write() in the normal case, so that a record is torn only by a kill
// that lands inside that call.
bool WriteAt(int fd, off_t offset, const std::string& bytes) {
    return host::Lseek(fd, offset, SEEK_SET) >= 0 &&
           host::WriteFully(fd, bytes.data(), bytes.size());
}

} // namespace

Hive::Hive(std::string path, mode_t mode, bool ownedByCaller)
    : path_(std::move(path)), mode_(mode), ownedByCaller_(ownedByCaller),
      root_(std::make_unique<RegistryKeyNode>()) {
    ForkGeneration();
}

Hive::~Hive() {
    Forget();
}

bool Hive::SameFile(const struct stat& st) const {
    return fd_ >= 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

Hive::Reader Hive::Read() {
    std::unique_lock<std::mutex> lock(mutex_);
    LONG status = Refresh();
    return Reader(*this, status, std::move(lock));
}

Hive::Writer Hive::Write() {
    std::unique_lock<std::mutex> lock(mutex_);
    LONG status = LockCurrentFile();
    if (status == ERROR_SUCCESS) {
        status = RepairEnd();
        if (status != ERROR_SUCCESS)
            Unlock();
    }
    return Writer(*this, status, std::move(lock));
}

Hive::Writer::~Writer() {
    if (status_ == ERROR_SUCCESS)
        hive_->Unlock();
}

LONG Hive::Writer::Append(const JournalRecord& record) {
    if (status_ != ERROR_SUCCESS)
        return status_;
    return hive_->AppendLocked(record);
}

// A missing file is an empty hive.
LONG Hive::Forget() {
    if (fd_ >= 0) {
        host::Close(fd_);
        fd_ = -1;
        root_ = std::make_unique<RegistryKeyNode>();
    }
    dev_ = 0;
    ino_ = 0;
    seenSize_ = parsedEnd_ = 0;
    tornTail_ = foreign_ = false;
    compactedSize_ = kHiveHeaderSize;
    return ERROR_SUCCESS;
}

LONG Hive::Refresh() {
    struct stat st;
    if (host::Stat(path_.c_str(), &st) != 0)
        return errno == ENOENT ? Forget() : StatusFromErrno(errno);
    bool current = SameFile(st) && fdGeneration_ == ForkGeneration();
    if (current && st.st_size == seenSize_ && !tornTail_)
        return foreign_ ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
    if (current)
        return Sync(fd_, st);
    LONG status;
    int fd = OpenFile(O_RDONLY, status);
    if (fd < 0)
        return status == ERROR_FILE_NOT_FOUND ? Forget() : status;
    return Adopt(fd, false);
}

int Hive::OpenFile(int flags, LONG& status) {
    // No symbolic links: the users' directory is open to every user.
    flags |= O_CLOEXEC | O_NOFOLLOW;
    int fd = host::Open(path_.c_str(), flags, mode_);
    if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
        PrepareRegistryDirectories();
        fd = host::Open(path_.c_str(), flags, mode_);
    }
    if (fd < 0)
        status = errno == ELOOP ? ERROR_ACCESS_DENIED : StatusFromErrno(errno);
    return fd;
}

LONG Hive::CheckOwner(const struct stat& st) const {
    return ownedByCaller_ && st.st_uid != geteuid() ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Makes fd the hive's descriptor and brings the tree up to its content.
LONG Hive::Adopt(int fd, bool writable) {
    struct stat st;
    LONG status = host::Fstat(fd, &st) == 0 ? CheckOwner(st) : StatusFromErrno(errno);
    if (status != ERROR_SUCCESS) {
        host::Close(fd);
        return status;
    }
    bool sameTree = SameFile(st);
    if (fd_ >= 0)
        host::Close(fd_);
    fd_ = fd;
    fdWritable_ = writable;
    fdGeneration_ = ForkGeneration();
    return sameTree ? Sync(fd_, st) : LoadWhole(fd_, st);
}

LONG Hive::Sync(int fd, const struct stat& st) {
    if (st.st_size < parsedEnd_)
        return LoadWhole(fd, st); // cut below what was replayed: not by this code; start over
    if (st.st_size != seenSize_ || tornTail_)
        return ReadTail(fd, st.st_size);
    return foreign_ ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
}

LONG Hive::LoadWhole(int fd, const struct stat& st) {
    root_ = std::make_unique<RegistryKeyNode>();
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    seenSize_ = parsedEnd_ = 0;
    tornTail_ = foreign_ = false;
    compactedSize_ = kHiveHeaderSize;
    return ReadTail(fd, st.st_size);
}

LONG Hive::ReadTail(int fd, off_t size) {
    if (foreign_)
        return ERROR_REGISTRY_CORRUPT;
    std::string bytes;
    if (!ReadAt(fd, parsedEnd_, static_cast<size_t>(size - parsedEnd_), bytes))
        return StatusFromErrno(errno);
    seenSize_ = parsedEnd_ + static_cast<off_t>(bytes.size());
    size_t pos = 0;
    if (parsedEnd_ == 0) {
        HeaderState header = DecodeHiveHeader(bytes.data(), bytes.size(), compactedSize_);
        if (header == HeaderState::Foreign) {
            foreign_ = true;
            return ERROR_REGISTRY_CORRUPT;
        }
        if (header == HeaderState::Missing) {
            tornTail_ = !bytes.empty();
            return ERROR_SUCCESS;
        }
        pos = kHiveHeaderSize;
    }
    JournalRecord record;
    while (size_t n = DecodeRecord(bytes.data() + pos, bytes.size() - pos, record)) {
        ApplyRecord(*root_, record);
        pos += n;
    }
    parsedEnd_ += static_cast<off_t>(pos);
    tornTail_ = parsedEnd_ < seenSize_;
    return ERROR_SUCCESS;
}

// Holds the exclusive lock on the file that the path names, with the tree up to date.
LONG Hive::LockCurrentFile() {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        int fd = fd_;
        LONG status = ERROR_SUCCESS;
        if (fd < 0 || !fdWritable_ || fdGeneration_ != ForkGeneration())
            fd = OpenFile(O_RDWR | O_CREAT, status);
        if (fd < 0)
            return status;
        if (host::FlockRetrying(fd, LOCK_EX) != 0) {
            status = StatusFromErrno(errno);
            if (fd != fd_)
                host::Close(fd);
            return status;
        }
        struct stat held, named;
        bool current = host::Fstat(fd, &held) == 0 && host::Stat(path_.c_str(), &named) == 0 &&
                       held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (current) {
            status = fd == fd_ ? Sync(fd, held) : Adopt(fd, true);
            if (status != ERROR_SUCCESS && fd_ >= 0)
                Unlock();
            return status;
        }
        // Compacted (or removed) while we waited: the lock we hold guards nothing.
        host::FlockRetrying(fd, LOCK_UN);
        if (fd == fd_)
            Forget();
        else
            host::Close(fd);
    }
    return ERROR_REGISTRY_IO_FAILED;
}

void Hive::Unlock() {
    host::FlockRetrying(fd_, LOCK_UN);
}

// A file without its header, or ending in a torn record, is mended before anything is appended.
LONG Hive::RepairEnd() {
    if (foreign_)
        return ERROR_REGISTRY_CORRUPT;
    if (parsedEnd_ == 0) {
        std::string header = EncodeHiveHeader(kHiveHeaderSize);
        if (host::Ftruncate(fd_, 0) != 0 || !WriteAt(fd_, 0, header))
            return StatusFromErrno(errno);
        host::Fchmod(fd_, mode_); // a new file: its mode must not depend on the umask
        parsedEnd_ = seenSize_ = kHiveHeaderSize;
        compactedSize_ = kHiveHeaderSize;
        tornTail_ = false;
    } else if (tornTail_) {
        if (host::Ftruncate(fd_, parsedEnd_) != 0)
            return StatusFromErrno(errno);
        seenSize_ = parsedEnd_;
        tornTail_ = false;
    }
    return ERROR_SUCCESS;
}

LONG Hive::AppendLocked(const JournalRecord& record) {
    std::string bytes;
    AppendRecord(bytes, record);
    if (bytes.size() > kMaxRecordPayload)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!WriteAt(fd_, parsedEnd_, bytes)) {
        LONG status = StatusFromErrno(errno);
        if (host::Ftruncate(fd_, parsedEnd_) != 0)
            tornTail_ = true; // readers skip it; the next writer cuts it off
        return status;
    }
    ApplyRecord(*root_, record);
    parsedEnd_ += static_cast<off_t>(bytes.size());
    seenSize_ = parsedEnd_;
    CompactIfLarge();
    return ERROR_SUCCESS;
}

// The change is already written: a compaction that fails only leaves the journal long.
void Hive::CompactIfLarge() {
    if (parsedEnd_ <= 2 * static_cast<off_t>(compactedSize_) + kCompactionSlack)
        return;
    std::string body;
    AppendTreeRecords(body, *root_);
    uint64_t size = kHiveHeaderSize + body.size();
    std::string image = EncodeHiveHeader(size) + body;
    std::string temp = path_ + ".compact";
    int fd = host::Open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode_);
    if (fd < 0)
        return;
    host::Fchmod(fd, mode_);
    struct stat st;
    if (!WriteAt(fd, 0, image) || host::Fsync(fd) != 0 || host::Fstat(fd, &st) != 0 ||
        host::Rename(temp.c_str(), path_.c_str()) != 0) {
        host::Close(fd);
        host::Unlink(temp.c_str());
        return;
    }
    Unlock();
    host::Close(fd_);
    fd_ = fd;
    fdWritable_ = true;
    fdGeneration_ = ForkGeneration();
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    parsedEnd_ = seenSize_ = static_cast<off_t>(size);
    compactedSize_ = size;
    tornTail_ = false;
}

} // namespace advapi
