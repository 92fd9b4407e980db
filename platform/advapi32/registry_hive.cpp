// The hive journal files: replay, locked appends, mending unfinished ends, reports of damage.
#include "registry_hive.h"

#include "../host/files.h"
#include "../host/machine.h"
#include "../host/machinelock.h"
#include "registry_io.h"
#include "registry_roots.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace advapi {
namespace {

// A journal is compacted once it holds this much more than twice its compacted size.
constexpr uint64_t kCompactionSlack = 256 * 1024;
// A writer that keeps losing the race against compactions gives up after so many tries.
constexpr int kLockAttempts = 100;
// A badly damaged file is told in this many lines of the log at most, each time it is read.
constexpr size_t kDamageLinesPerLook = 8;

std::atomic<unsigned> forkGeneration{0};

// Descriptors inherited through fork share their flock and file offset with the parent; a
// child must open its own.
unsigned ForkGeneration() {
    static const bool registered =
        pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); }) == 0;
    (void)registered;
    return forkGeneration.load(std::memory_order_relaxed);
}

std::string DamageLine(const std::string& path, const JournalDamage& damage) {
    std::string where = " at offset " + std::to_string(damage.offset);
    std::string what = damage.what ? "the record" + where + " holds " + damage.what
                                   : std::to_string(damage.length) + " damaged bytes" + where;
    return "registry: " + path + ": " + what +
           "; skipped, the records after it are read (\"w32 hive check\" lists the damage)";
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
    if (status_ != ERROR_SUCCESS)
        return;
    hive_->Unlock();
    bool compact = hive_->compactionDue_;
    hive_->compactionDue_ = false;
    lock_.unlock();
    if (compact) {
        CompactionReport report;
        hive_->Compact(report);
    }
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
    header_ = HiveHeader();
    headerKnown_ = foreign_ = false;
    seenSize_ = parsedEnd_ = appendAt_ = reportedUpTo_ = 0;
    return ERROR_SUCCESS;
}

LONG Hive::Refresh() {
    struct stat st;
    if (host::Stat(path_.c_str(), &st) != 0) // ENOTDIR: a file where a directory should be
        return errno == ENOENT || errno == ENOTDIR ? Forget() : StatusFromErrno(errno);
    bool current = SameFile(st) && fdGeneration_ == ForkGeneration();
    // Unreadable bytes at the end are only re-read once the file grows; an unfinished record
    // is re-read every time, as its writer may have replaced it by one of the same size.
    if (current && st.st_size == seenSize_ && appendAt_ == seenSize_)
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
    bool create = (flags & O_CREAT) != 0;
    if (ownedByCaller_) {
        status = create ? PrepareHiveDirectory(path_, true) : CheckHiveDirectory(path_);
        if (status != ERROR_SUCCESS)
            return -1;
    }
    // No symbolic links, and no waiting on a FIFO put in the file's place.
    flags |= O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd = host::Open(path_.c_str(), flags, mode_);
    if (fd < 0 && errno == ENOENT && create && !ownedByCaller_) {
        PrepareHiveDirectory(path_, false);
        fd = host::Open(path_.c_str(), flags, mode_);
    }
    if (fd < 0)
        status = errno == ELOOP ? ERROR_ACCESS_DENIED : StatusFromErrno(errno);
    return fd;
}

LONG Hive::CheckOwner(const struct stat& st) const {
    if (!S_ISREG(st.st_mode))
        return ERROR_REGISTRY_CORRUPT;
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
    bool known = SameFile(st) || FollowCompaction(fd, st);
    if (fd_ >= 0 && fd_ != fd)
        host::Close(fd_);
    fd_ = fd;
    fdWritable_ = writable;
    fdGeneration_ = ForkGeneration();
    return known ? Sync(fd_, st) : LoadWhole(fd_, st);
}

// Goes on from the tree of the old file when fd is the file that a compaction made of it (see
// HiveHeader); false when the tree must be read from fd whole.
bool Hive::FollowCompaction(int fd, const struct stat& st) {
    if (fd_ < 0 || !headerKnown_ || foreign_ || fdGeneration_ != ForkGeneration())
        return false;
    std::string bytes;
    HiveHeader next;
    if (!ReadAt(fd, 0, kHiveHeaderSize, bytes) ||
        DecodeHiveHeader(bytes.data(), bytes.size(), next) != HeaderState::Valid ||
        next.format != HiveFormat::Marked || next.predecessorDevice != dev_ ||
        next.predecessorInode != ino_ || next.compactedSize < kHiveHeaderSize ||
        next.compactedSize > static_cast<uint64_t>(st.st_size))
        return false;
    uint64_t at = static_cast<uint64_t>(parsedEnd_);
    if (at > next.predecessorEnd || next.predecessorMark > next.predecessorEnd)
        return false;
    uint64_t resume =
        next.compactedSize + (at > next.predecessorMark ? at - next.predecessorMark : 0);
    struct stat old;
    if (host::Fstat(fd_, &old) != 0 || next.predecessorEnd > static_cast<uint64_t>(old.st_size))
        return false;
    if (at < next.predecessorMark) {
        // Behind the compaction: the rest of the old file first, which fd_ still reads.
        if (!ReadAt(fd_, parsedEnd_, next.predecessorMark - at, bytes) ||
            bytes.size() != next.predecessorMark - at)
            return false;
        JournalScan scan = ReplayJournal(bytes.data(), bytes.size(), at, header_.format, *root_);
        if (scan.end != next.predecessorMark)
            return false; // the tree is beyond repair now: the caller loads the new file whole
        ReportDamage(scan.damage);
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    header_ = next;
    parsedEnd_ = appendAt_ = seenSize_ = reportedUpTo_ = static_cast<off_t>(resume);
    return true;
}

LONG Hive::Sync(int fd, const struct stat& st) {
    if (st.st_size < parsedEnd_)
        return LoadWhole(fd, st); // cut below what was replayed: not by this code; start over
    if (st.st_size != seenSize_ || appendAt_ < seenSize_)
        return ReadTail(fd, st.st_size);
    return foreign_ ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
}

LONG Hive::LoadWhole(int fd, const struct stat& st) {
    root_ = std::make_unique<RegistryKeyNode>();
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    header_ = HiveHeader();
    headerKnown_ = foreign_ = false;
    seenSize_ = parsedEnd_ = appendAt_ = reportedUpTo_ = 0;
    return ReadTail(fd, st.st_size);
}

LONG Hive::ReadTail(int fd, off_t size) {
    if (foreign_)
        return ERROR_REGISTRY_CORRUPT;
    std::string bytes;
    if (!ReadAt(fd, parsedEnd_, static_cast<size_t>(size - parsedEnd_), bytes))
        return StatusFromErrno(errno);
    seenSize_ = parsedEnd_ + static_cast<off_t>(bytes.size());
    if (!headerKnown_)
        return ReadHeader(bytes);
    JournalScan scan = ReplayJournal(bytes.data(), bytes.size(), static_cast<uint64_t>(parsedEnd_),
                                     header_.format, *root_);
    parsedEnd_ = static_cast<off_t>(scan.end);
    appendAt_ = static_cast<off_t>(scan.appendAt);
    ReportDamage(scan.damage);
    ReportUnreadableTail();
    return ERROR_SUCCESS;
}

// The first look at a file: its header, then its records.
LONG Hive::ReadHeader(const std::string& bytes) {
    root_ = std::make_unique<RegistryKeyNode>();
    HiveScan scan = ParseHive(bytes.data(), bytes.size(), *root_);
    if (scan.state == HiveState::Empty)
        return ERROR_SUCCESS;
    if (scan.state == HiveState::Foreign) {
        foreign_ = true;
        host::WriteMachineLog("registry: " + path_ +
                              " is not a hive; it is left as it is and the registry cannot use it");
        return ERROR_REGISTRY_CORRUPT;
    }
    if (scan.state == HiveState::HeaderDamaged)
        host::WriteMachineLog("registry: " + path_ +
                              ": the header is damaged; the records after it are read");
    header_ = scan.header;
    headerKnown_ = true;
    parsedEnd_ = static_cast<off_t>(scan.journal.end);
    appendAt_ = static_cast<off_t>(scan.journal.appendAt);
    ReportDamage(scan.journal.damage);
    ReportUnreadableTail();
    return ERROR_SUCCESS;
}

void Hive::ReportDamage(const std::vector<JournalDamage>& damage) {
    size_t told = 0, untold = 0;
    for (const auto& d : damage) {
        if (static_cast<off_t>(d.offset) < reportedUpTo_)
            continue;
        if (told < kDamageLinesPerLook) {
            host::WriteMachineLog(DamageLine(path_, d));
            ++told;
        } else {
            ++untold;
        }
        reportedUpTo_ = static_cast<off_t>(d.offset + d.length);
    }
    if (untold)
        host::WriteMachineLog("registry: " + path_ + ": and " + std::to_string(untold) +
                              " more damaged places");
}

// Bytes at the end that no intact record follows: a damaged last record, or worse.
void Hive::ReportUnreadableTail() {
    if (appendAt_ > parsedEnd_ && parsedEnd_ >= reportedUpTo_)
        ReportDamage({JournalDamage{static_cast<uint64_t>(parsedEnd_),
                                    static_cast<uint64_t>(appendAt_ - parsedEnd_), nullptr}});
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

// A file without its header, or ending in an unfinished record, is mended before anything is
// appended. Damaged bytes are not touched: the record goes after them.
LONG Hive::RepairEnd() {
    if (foreign_)
        return ERROR_REGISTRY_CORRUPT;
    if (!headerKnown_) {
        HiveHeader fresh;
        if (host::Ftruncate(fd_, 0) != 0 || !WriteAt(fd_, 0, EncodeHiveHeader(fresh)))
            return StatusFromErrno(errno);
        host::Fchmod(fd_, mode_); // a new file: its mode must not depend on the umask
        header_ = fresh;
        headerKnown_ = true;
        parsedEnd_ = appendAt_ = seenSize_ = static_cast<off_t>(kHiveHeaderSize);
        reportedUpTo_ = 0;
    } else if (appendAt_ < seenSize_) {
        if (host::Ftruncate(fd_, appendAt_) != 0)
            return StatusFromErrno(errno);
        seenSize_ = appendAt_;
    }
    return ERROR_SUCCESS;
}

LONG Hive::AppendLocked(const JournalRecord& record) {
    if (RecordFault(record))
        return ERROR_INVALID_PARAMETER; // the functions refuse such names before this
    std::string bytes;
    AppendRecord(bytes, record, header_.format);
    if (bytes.size() > kMaxRecordPayload)
        return ERROR_NOT_ENOUGH_MEMORY;
    if (!WriteAt(fd_, appendAt_, bytes)) {
        LONG status = StatusFromErrno(errno);
        if (host::Ftruncate(fd_, appendAt_) != 0)
            seenSize_ = -1; // readers skip what was written; the next writer cuts it off
        return status;
    }
    ApplyRecord(*root_, record);
    parsedEnd_ = appendAt_ = seenSize_ = appendAt_ + static_cast<off_t>(bytes.size());
    compactionDue_ = compactionDue_ || CompactionDue();
    return ERROR_SUCCESS;
}

// Files of the first format are rewritten in the current one at the first change.
bool Hive::CompactionDue() const {
    if (header_.format != HiveFormat::Marked)
        return true;
    uint64_t end = static_cast<uint64_t>(parsedEnd_);
    uint64_t compacted = std::min(header_.compactedSize, end);
    return end - compacted > compacted + kCompactionSlack;
}

} // namespace advapi
