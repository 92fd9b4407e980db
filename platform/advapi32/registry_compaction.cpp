// Compaction of a hive file: a fresh file built beside the old one, then switched in by rename.
#include "registry_hive.h"

#include "../host/files.h"
#include "../host/machine.h"
#include "../host/machinelock.h"
#include "registry_io.h"

#include <cerrno>
#include <sys/file.h>

namespace advapi {
namespace {

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the path names the file open as fd.
bool StillNamed(const std::string& path, int fd) {
    struct stat named, held;
    return host::Stat(path.c_str(), &named) == 0 && host::Fstat(fd, &held) == 0 &&
           SameInode(named, held);
}

// Writes the content to <path>.damaged.N, N the first number free; the name, or empty.
std::string KeepDamagedCopy(const std::string& path, mode_t mode, const std::string& content) {
    for (int n = 1; n < 1000; ++n) {
        std::string copy = path + ".damaged." + std::to_string(n);
        int fd = host::Open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return "";
        bool written = host::WriteFully(fd, content.data(), content.size()) && host::Fsync(fd) == 0;
        host::Close(fd);
        if (written)
            return copy;
        host::Unlink(copy.c_str());
        return "";
    }
    return "";
}

} // namespace

// The compaction's own descriptors and what it has read; the temporary file goes unless renamed.
struct Hive::Snapshot {
    ~Snapshot() {
        if (old >= 0)
            host::Close(old);
        if (temp < 0)
            return;
        if (!renamed && StillNamed(tempPath, temp))
            host::Unlink(tempPath.c_str());
        host::FlockRetrying(temp, LOCK_UN);
        host::Close(temp);
    }
    std::string tempPath;
    int temp = -1; // <hive>.compact, locked: one compaction at a time
    int old = -1;  // the hive as it was when the compaction began
    struct stat oldStat {};
    std::string bytes;       // its content: what was read first, then what the catch-up read
    uint64_t unfinished = 0; // bytes of an unfinished record at its end
    RegistryKeyNode tree;
    HiveScan scan;
    HiveHeader header;     // of the new file
    bool underWay = false; // false: nothing (more) to do
    bool renamed = false;
};

LONG Hive::Compact(CompactionReport& report, bool repair) {
    report = CompactionReport();
    Snapshot snapshot;
    LONG status = TakeSnapshot(snapshot, repair);
    if (status == ERROR_SUCCESS && snapshot.underWay)
        status = CatchUp(snapshot);
    if (status == ERROR_SUCCESS && snapshot.underWay)
        status = Switch(snapshot, repair, report);
    return status;
}

// Without a lock: reads the whole file, replays it, and writes its tree to the temporary file.
// Another compaction under way, or no hive yet, leaves nothing to do.
LONG Hive::TakeSnapshot(Snapshot& s, bool repair) {
    s.tempPath = path_ + ".compact";
    int temp = host::Open(s.tempPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, mode_);
    if (temp < 0)
        return StatusFromErrno(errno);
    if (host::FlockRetrying(temp, LOCK_EX | LOCK_NB) != 0 || !StillNamed(s.tempPath, temp)) {
        host::Close(temp); // someone else compacts, or just did
        return ERROR_SUCCESS;
    }
    s.temp = temp;
    LONG status;
    s.old = OpenFile(O_RDONLY, status);
    if (s.old < 0)
        return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    if (host::Fstat(s.old, &s.oldStat) != 0)
        return StatusFromErrno(errno);
    if ((status = CheckOwner(s.oldStat)) != ERROR_SUCCESS)
        return status;
    if (!ReadAt(s.old, 0, static_cast<size_t>(s.oldStat.st_size), s.bytes))
        return StatusFromErrno(errno);
    s.scan = ParseHive(s.bytes.data(), s.bytes.size(), s.tree);
    if (s.scan.state == HiveState::Empty)
        return ERROR_SUCCESS;
    if (s.scan.state == HiveState::Foreign && !repair)
        return ERROR_REGISTRY_CORRUPT;
    std::string image = EncodeHiveHeader(HiveHeader());
    AppendTreeRecords(image, s.tree);
    s.header.compactedSize = image.size();
    if (host::Ftruncate(s.temp, 0) != 0 || host::Fchmod(s.temp, mode_) != 0 ||
        !WriteAt(s.temp, 0, image) || host::Fsync(s.temp) != 0)
        return StatusFromErrno(errno);
    s.underWay = true;
    return ERROR_SUCCESS;
}

// Under the old file's lock: its records written since the snapshot join the new file, which
// either takes them as they are or, when they hold damage, is written again whole.
LONG Hive::CatchUp(Snapshot& s) {
    if (host::FlockRetrying(s.old, LOCK_EX) != 0)
        return StatusFromErrno(errno);
    struct stat now;
    s.underWay = StillNamed(path_, s.old) && host::Fstat(s.old, &now) == 0;
    if (!s.underWay)
        return ERROR_SUCCESS; // compacted or removed by another process meanwhile: not ours
    uint64_t from = s.scan.journal.end;
    std::string rest;
    if (s.scan.state == HiveState::Foreign) {
        from = s.bytes.size();
    } else if (!ReadAt(s.old, static_cast<off_t>(from), static_cast<size_t>(now.st_size) - from,
                       rest)) {
        return StatusFromErrno(errno);
    }
    JournalScan more;
    if (s.scan.state != HiveState::Foreign)
        more = ReplayJournal(rest.data(), rest.size(), from, s.scan.header.format, s.tree);
    s.bytes.resize(from);
    s.bytes += rest;
    s.scan.journal.damage.insert(s.scan.journal.damage.end(), more.damage.begin(),
                                 more.damage.end());
    if (more.UnreadableTail())
        s.scan.journal.damage.push_back(JournalDamage{more.end, more.UnreadableTail(), nullptr});
    if (s.scan.state != HiveState::Foreign)
        s.unfinished = s.bytes.size() - more.appendAt;
    s.header.predecessorDevice = static_cast<uint64_t>(s.oldStat.st_dev);
    s.header.predecessorInode = static_cast<uint64_t>(s.oldStat.st_ino);
    s.header.predecessorEnd = s.scan.state == HiveState::Foreign ? 0 : more.end;
    bool asTheyAre = more.damage.empty() && s.scan.header.format == HiveFormat::Marked &&
                     s.scan.state != HiveState::Foreign;
    if (asTheyAre) {
        s.header.predecessorMark = from;
        return WriteAt(s.temp, static_cast<off_t>(s.header.compactedSize),
                       rest.substr(0, static_cast<size_t>(more.end - from)))
                   ? ERROR_SUCCESS
                   : StatusFromErrno(errno);
    }
    s.header.predecessorMark = s.header.predecessorEnd;
    std::string image = EncodeHiveHeader(HiveHeader());
    AppendTreeRecords(image, s.tree);
    s.header.compactedSize = image.size();
    return host::Ftruncate(s.temp, 0) == 0 && WriteAt(s.temp, 0, image) ? ERROR_SUCCESS
                                                                        : StatusFromErrno(errno);
}

// Still under the old file's lock: the header, a copy of a damaged old file, and the rename.
LONG Hive::Switch(Snapshot& s, bool repair, CompactionReport& report) {
    report.damage = s.scan.journal.damage;
    report.headerDamaged = s.scan.state == HiveState::HeaderDamaged;
    report.foreign = s.scan.state == HiveState::Foreign;
    report.unfinished = s.unfinished;
    report.sizeBefore = s.bytes.size();
    if (!WriteAt(s.temp, 0, EncodeHiveHeader(s.header)) || host::Fsync(s.temp) != 0)
        return StatusFromErrno(errno);
    struct stat built;
    if (host::Fstat(s.temp, &built) != 0)
        return StatusFromErrno(errno);
    report.sizeAfter = static_cast<uint64_t>(built.st_size);
    if (!report.damage.empty() || report.headerDamaged || report.foreign ||
        (repair && report.unfinished)) {
        report.damagedCopy = KeepDamagedCopy(path_, mode_, s.bytes);
        if (report.damagedCopy.empty())
            return StatusFromErrno(errno); // nothing is dropped that is not kept
    }
    if (host::Rename(s.tempPath.c_str(), path_.c_str()) != 0)
        return StatusFromErrno(errno);
    s.renamed = true;
    report.compacted = true;
    if (!report.damagedCopy.empty())
        host::WriteMachineLog("registry: " + path_ +
                              " was written again without its damaged parts; the damaged file "
                              "is kept as " +
                              report.damagedCopy);
    return ERROR_SUCCESS;
}

} // namespace advapi
