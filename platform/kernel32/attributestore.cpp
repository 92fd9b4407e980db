// The attribute bits kept beside a file: its user extended attribute, or the machine's store.
#include "attributes.h"

#include "../host/errors.h"
#include "../host/files.h"
#include "../host/machine.h"

#include <cerrno>
#include <cstdlib>

namespace k32 {
namespace {

const char kAttributeName[] = "user.w32.attributes";

bool Unsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP;
}

std::string StorePath(const struct stat& st) {
    return host::MachinePath("attributes/" + std::to_string(st.st_dev) + "-" +
                             std::to_string(st.st_ino));
}

DWORD ReadStore(const struct stat& st) {
    std::string text;
    if (!host::ReadWholeFile(StorePath(st), text))
        return 0;
    return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
}

DWORD WriteStore(const struct stat& st, DWORD bits) {
    std::string path = StorePath(st);
    if (bits == 0) {
        host::Unlink(path.c_str());
        return 0;
    }
    host::MakeDirectories(host::MachinePath("attributes"));
    bool written = host::ReplaceFileContent(path, path + ".tmp", std::to_string(bits), 0666);
    return written ? 0 : static_cast<DWORD>(ERROR_WRITE_FAULT);
}

} // namespace

DWORD StoredAttributes(const std::string& hostPath, const struct stat& st) {
    char text[16] = {};
    ssize_t n = host::Getxattr(hostPath.c_str(), kAttributeName, text, sizeof text - 1);
    if (n >= 0)
        return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
    return Unsupported(errno) ? ReadStore(st) : 0;
}

DWORD StoreAttributes(const std::string& hostPath, const struct stat& st, DWORD bits) {
    int rc;
    if (bits == 0) {
        rc = host::Removexattr(hostPath.c_str(), kAttributeName);
        if (rc != 0 && errno == ENODATA)
            rc = 0;
    } else {
        std::string text = std::to_string(bits);
        rc = host::Setxattr(hostPath.c_str(), kAttributeName, text.data(), text.size(), 0);
    }
    if (rc == 0)
        return 0;
    if (Unsupported(errno))
        return WriteStore(st, bits);
    return host::Win32ErrorFromErrno(errno);
}

void ForgetStoredAttributes(const struct stat& st) {
    host::Unlink(StorePath(st).c_str());
}

} // namespace k32
