// The registry's storage: one journal file per hive, shared by every process of the machine.
//
// A hive file is an append-only journal (format in registry_journal.h): each
// change is one record, written with a single write() at the end of the file
// by a process holding an exclusive flock on the file. Each process keeps the
// tree it last replayed, with the file's identity (device, inode) and the
// offset up to which it replayed; a read stat()s the path and, when the file
// has grown, replays only the new records, so that reading a setting that did
// not change costs one stat(). Readers take no lock: a record that is still
// being written fails its checksum, is left for the next read, and is seen as
// soon as its write is complete.
//
// A process killed in the middle of a write leaves a torn last record, which
// every reader ignores; the next writer, under the lock, truncates it away
// before appending. So the hive is always the state before or after each
// write, and no finished write is lost, whatever number of processes write.
//
// When the journal has grown well past the size it had after its last
// compaction, the writer holding the lock writes the live tree as a fresh
// journal to a temporary file, fsyncs it and renames it over the hive. Readers
// notice the new inode and load it whole; a writer that waited for the lock on
// the old inode sees after locking that the path now names another file, and
// starts again on the new one. Only a lock holder truncates, appends or
// renames, so a writer that holds the lock on the file the path names has the
// hive to itself.
#pragma once

#include "registry_journal.h"
#include "registry_tree.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace advapi {

class Hive {
  public:
    // ownedByCaller: the file must belong to the calling user (a per-user hive).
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

    // The tree under the exclusive lock of the file, for changes.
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

  private:
    LONG Refresh();
    LONG Forget();
    LONG Sync(int fd, const struct stat& st);
    LONG LoadWhole(int fd, const struct stat& st);
    LONG ReadTail(int fd, off_t size);
    LONG Adopt(int fd, bool writable);
    LONG CheckOwner(const struct stat& st) const;
    int OpenFile(int flags, LONG& status);
    LONG LockCurrentFile();
    LONG RepairEnd();
    void Unlock();
    LONG AppendLocked(const JournalRecord& record);
    void CompactIfLarge();
    bool SameFile(const struct stat& st) const;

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
    off_t seenSize_ = 0;    // file size at the last look
    off_t parsedEnd_ = 0;   // end of the last intact record replayed
    bool tornTail_ = false; // bytes past parsedEnd_ that are not (yet) an intact record
    bool foreign_ = false;  // the file is not a hive
    uint64_t compactedSize_ = kHiveHeaderSize;
};

} // namespace advapi
