// The registry's storage: one journal file per hive, shared by every process of the machine.
//
// A hive file is an append-only journal (format in registry_journal.h): each
// change is one record, written with a single write() at the end of the file
// by a process holding an exclusive flock on the file. Each process keeps the
// tree it last replayed, with the file's identity (device, inode) and the
// offset up to which it replayed; a read stat()s the path and, when the file
// has grown, replays only the new records, so that reading a setting that did
// not change costs one stat(). Readers take no lock: a record that is still
// being written runs past the end of the file, is left for the next read, and
// is seen as soon as its write is complete.
//
// A process killed in the middle of a write leaves an unfinished last record,
// which every reader ignores; the next writer, under the lock, cuts it away
// before appending. So the hive is always the state before or after each
// write, and no finished write is lost, whatever number of processes write.
// Damaged bytes are another matter: they are skipped, reported once per
// process in the machine's log, and never cut away by a writer, which appends
// after them. Only a compaction drops them, and it keeps a copy of the file
// first (<hive>.damaged.N).
//
// When the journal has grown well past the size it had after its last
// compaction, the writer that noticed compacts it once it has let go of the
// hive: it reads and replays the file into a tree of its own, writes that as a
// fresh journal to <hive>.compact and fsyncs it, all without a lock; then,
// holding the file's lock only for as long as that takes, it copies the records
// written meanwhile and renames the new file over the hive. Readers notice the
// new inode; one that knew the old file goes on from where it was (the new
// header says where, see HiveHeader), so no reader and no other writer waits
// for a compaction. A writer that waited for the lock on the old inode sees
// after locking that the path now names another file, and starts again on the
// new one. Only a lock holder truncates, appends or renames, so a writer that
// holds the lock on the file the path names has the hive to itself.
#pragma once

#include "registry_journal.h"
#include "registry_tree.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace advapi {

// What a compaction did, for those who asked for one.
struct CompactionReport {
    bool compacted = false;
    uint64_t sizeBefore = 0, sizeAfter = 0;
    std::vector<JournalDamage> damage; // what the old file held that could not be kept
    bool headerDamaged = false;
    bool foreign = false;    // the old file was no hive at all
    uint64_t unfinished = 0; // bytes of a record at the end whose write did not complete
    std::string damagedCopy; // where the old file was kept, when it held damage
};

class Hive {
  public:
    // ownedByCaller: a per-user hive; its file and directory must be the calling user's own.
    Hive(std::string path, mode_t mode, bool ownedByCaller);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& Path() const { return path_; }

    // The tree as the file holds it now; the hive stays locked in this process meanwhile.
    class Reader {
      public:
        LONG Status() const { return status_; }
        const RegistryKeyNode& Root() const { return *hive_->root_; }

      private:
        friend class Hive;
        Reader(Hive& hive, LONG status, std::unique_lock<std::mutex> lock)
            : hive_(&hive), status_(status), lock_(std::move(lock)) {}
        Hive* hive_;
        LONG status_;
        std::unique_lock<std::mutex> lock_;
    };

    // The tree under the exclusive lock of the file, for changes. Ending it lets go of the
    // hive, and then compacts the file when the changes made it long.
    class Writer {
      public:
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;
        ~Writer();
        LONG Status() const { return status_; }
        const RegistryKeyNode& Root() const { return *hive_->root_; }
        // Writes one change to the file and applies it to the tree.
        LONG Append(const JournalRecord& record);

      private:
        friend class Hive;
        Writer(Hive& hive, LONG status, std::unique_lock<std::mutex> lock)
            : hive_(&hive), status_(status), lock_(std::move(lock)) {}
        Hive* hive_;
        LONG status_;
        std::unique_lock<std::mutex> lock_;
    };

    Reader Read();
    Writer Write();

    // Writes the live tree as a fresh file in place of the hive (see above), keeping a copy of
    // the old file when it held damage. Another compaction under way makes this one return at
    // once with nothing done. A repair also keeps a copy for an unfinished last record, and
    // replaces a file that is no hive at all by an empty hive (keeping it as the copy).
    LONG Compact(CompactionReport& report, bool repair = false);

  private:
    struct Snapshot; // a compaction's view of the file (registry_compaction.cpp)

    LONG Refresh();
    LONG Forget();
    LONG Sync(int fd, const struct stat& st);
    LONG LoadWhole(int fd, const struct stat& st);
    LONG ReadTail(int fd, off_t size);
    LONG ReadHeader(const std::string& bytes);
    LONG Adopt(int fd, bool writable);
    bool FollowCompaction(int fd, const struct stat& st);
    LONG CheckOwner(const struct stat& st) const;
    int OpenFile(int flags, LONG& status);
    LONG LockCurrentFile();
    LONG RepairEnd();
    void Unlock();
    LONG AppendLocked(const JournalRecord& record);
    bool CompactionDue() const;
    void ReportDamage(const std::vector<JournalDamage>& damage);
    void ReportUnreadableTail();
    bool SameFile(const struct stat& st) const;

    LONG TakeSnapshot(Snapshot& snapshot, bool repair);
    LONG CatchUp(Snapshot& snapshot);
    LONG Switch(Snapshot& snapshot, bool repair, CompactionReport& report);

    const std::string path_;
    const mode_t mode_;
    const bool ownedByCaller_;
    std::mutex mutex_;
    std::unique_ptr<RegistryKeyNode> root_;
    int fd_ = -1; // the file root_ came from, kept open so its inode stays unique
    bool fdWritable_ = false;
    unsigned fdGeneration_ = 0; // the fork generation that opened fd_ (see ForkGeneration)
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    HiveHeader header_;
    bool headerKnown_ = false; // false: no whole header yet (an empty hive)
    bool foreign_ = false;     // the file is not a hive
    off_t seenSize_ = 0;       // file size at the last look
    off_t parsedEnd_ = 0;      // after the last intact record replayed
    off_t appendAt_ = 0;       // where the next record goes (see JournalScan)
    off_t reportedUpTo_ = 0;   // damage up to here has been reported to the log
    bool compactionDue_ = false;
};

} // namespace advapi
