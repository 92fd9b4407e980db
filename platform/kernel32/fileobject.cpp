// File handle objects and the access classes of a Win32 access mask.
#include "fileobject.h"

#include "../host/files.h"

namespace k32 {
namespace {
constexpr DWORD kFileExecute = 0x0020;
constexpr DWORD kReadRights =
    GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_READ_DATA | kFileExecute;
constexpr DWORD kWriteRights =
    GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_WRITE_DATA | FILE_APPEND_DATA;
constexpr DWORD kDeleteRights = DELETE | GENERIC_ALL;
} // namespace

unsigned AccessClassesOf(DWORD desiredAccess) {
    unsigned access = 0;
    if (desiredAccess & kReadRights)
        access |= kAccessRead;
    if (desiredAccess & kWriteRights)
        access |= kAccessWrite;
    if (desiredAccess & kDeleteRights)
        access |= kAccessDelete;
    return access;
}

FileObject::FileObject(int fd, unsigned access, bool ownsDescriptor)
    : fd_(fd), access_(access), owns_(ownsDescriptor) {}

FileObject::~FileObject() {
    if (!deleteOnClose_.empty())
        host::Unlink(deleteOnClose_.c_str());
    if (owns_ && fd_ >= 0)
        host::Close(fd_);
}

} // namespace k32
