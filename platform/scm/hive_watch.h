// Whether the machine's hive file may have changed since the daemon last looked.
//
// Every change of a hive writes to its file or puts another file in its place
// (registry_hive.h), in the hive's directory. The watch asks the kernel to
// note each such event in that directory (inotify), so that a look costs one
// read of its descriptor, which the writer's own write() has filled before it
// returned: a request sent after a change, by any process, finds it noted.
// Without a watch (no such directory yet, or the host allows no more) a look
// compares the file's identity, size and times with the last look's.
//
// inotify stays outside the fault table: a failure of it only makes the watch
// fall back to looking at the file.
#pragma once

#include <sys/stat.h>
#include <string>

namespace scm {

class HiveWatch {
  public:
    HiveWatch() = default;
    ~HiveWatch();
    HiveWatch(const HiveWatch&) = delete;
    HiveWatch& operator=(const HiveWatch&) = delete;

    // True when the hive at path cannot have changed since the last look; false at the first
    // look at a path and whenever it may have. A caller reads the hive after the look.
    bool Unchanged(const std::string& path);

  private:
    // The file as it looks now, for the look without a watch.
    struct Stamp {
        bool known = false, exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        bool operator==(const Stamp& o) const;
    };

    bool Arm();
    bool Quiet();
    void Disarm();
    bool StampUnchanged();

    std::string path_;
    int inotify_ = -1;
    bool inotifyFailed_ = false;
    int watch_ = -1; // on the hive's directory, while armed
    Stamp stamp_;
};

} // namespace scm
