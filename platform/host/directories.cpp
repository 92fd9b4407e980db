// The fault-injectable wrappers around the host's directory calls.
#include "directories.h"

#include "faults.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

int Mkdir(const char* path, mode_t mode) {
    return Faulted(HostCall::Mkdir) ? -1 : ::mkdir(path, mode);
}
int Rmdir(const char* path) {
    return Faulted(HostCall::Rmdir) ? -1 : ::rmdir(path);
}
int Chdir(const char* path) {
    return Faulted(HostCall::Chdir) ? -1 : ::chdir(path);
}
char* Getcwd(char* buffer, size_t size) {
    return Faulted(HostCall::Getcwd) ? nullptr : ::getcwd(buffer, size);
}

bool ListDirectory(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    DIR* d = Faulted(HostCall::Opendir) ? nullptr : ::opendir(path.c_str());
    if (!d)
        return false;
    int err = 0;
    for (;;) {
        if (Faulted(HostCall::Readdir)) {
            err = errno;
            break;
        }
        errno = 0; // readdir tells its end from a failure only by errno
        dirent* e = ::readdir(d);
        if (!e) {
            err = errno;
            break;
        }
        names.push_back(e->d_name);
    }
    ::closedir(d); // its result tells nothing about the names read
    errno = err;
    return err == 0;
}

} // namespace host
