// The watch on the machine's hive: inotify on its directory, or a look at the file's stamp.
#include "hive_watch.h"

#include "host/files.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace scm {
namespace {

// Whatever happens to a file of the directory, and what ends the watch of the directory itself.
constexpr uint32_t kWatched = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                              IN_ONLYDIR;
constexpr uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool HiveWatch::Stamp::operator==(const Stamp& o) const {
    return known == o.known && exists == o.exists && device == o.device && inode == o.inode &&
           size == o.size && SameTime(modified, o.modified) && SameTime(changed, o.changed);
}

HiveWatch::~HiveWatch() {
    Disarm();
}

bool HiveWatch::Unchanged(const std::string& path) {
    if (path != path_) {
        Disarm();
        path_ = path;
        stamp_ = Stamp();
    }
    if (watch_ >= 0)
        return Quiet();
    if (Arm()) {
        StampUnchanged(); // a change before the watch began went unnoted
        return false;
    }
    return StampUnchanged();
}

bool HiveWatch::Arm() {
    if (inotifyFailed_)
        return false;
    if (inotify_ < 0)
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        inotifyFailed_ = true; // the host allows no more instances: the stamp will do
        return false;
    }
    std::string directory = path_.substr(0, path_.find_last_of('/'));
    watch_ = inotify_add_watch(inotify_, directory.c_str(), kWatched);
    if (watch_ < 0 && errno == ENOSPC)
        inotifyFailed_ = true; // no more watches for this user
    return watch_ >= 0;
}

// Reads every event noted since the last look; true when there was none.
bool HiveWatch::Quiet() {
    alignas(inotify_event) char buffer[4096];
    bool quiet = true, ended = false;
    for (;;) {
        ssize_t n = read(inotify_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            ended = true;
        if (n <= 0)
            break;
        quiet = false;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            ended = ended || (event->mask & kWatchEnded) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (ended)
        Disarm(); // the directory went, or was moved: the stamp until a watch can begin again
    return quiet && !ended;
}

// A new instance for each watch, so that no event of an ended one is taken for the next's.
void HiveWatch::Disarm() {
    if (inotify_ >= 0)
        close(inotify_);
    inotify_ = watch_ = -1;
}

bool HiveWatch::StampUnchanged() {
    Stamp now;
    struct stat st;
    if (host::Stat(path_.c_str(), &st) == 0) {
        now.known = now.exists = true;
        now.device = st.st_dev;
        now.inode = st.st_ino;
        now.size = st.st_size;
        now.modified = st.st_mtim;
        now.changed = st.st_ctim;
    } else {
        now.known = errno == ENOENT || errno == ENOTDIR; // no hive yet: an empty one
    }
    bool same = now.known && stamp_ == now;
    stamp_ = now;
    return same;
}

} // namespace scm
