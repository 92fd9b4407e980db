// The kernel object behind a file handle: a host descriptor and the access it was opened with.
//
// ReadFile and WriteFile work on any object that reports a host descriptor
// (pipes, consoles); a FileObject adds the access checks of a handle that
// CreateFileA made, and the share-mode registration that lives with its
// descriptor (see sharing.h). Other parts of the platform (process creation,
// standard handles) wrap descriptors of their own in it.
#pragma once

#include "handles.h"

#include <string>

namespace k32 {

// Access classes of an open, as the share rules see them. The bits are those of
// FILE_SHARE_READ, FILE_SHARE_WRITE and FILE_SHARE_DELETE, so that an access set
// and a share mode can be compared directly.
enum AccessClass : unsigned { kAccessRead = 1, kAccessWrite = 2, kAccessDelete = 4 };

// The access classes that a Win32 access mask asks for.
unsigned AccessClassesOf(DWORD desiredAccess);

class FileObject : public KernelObject {
  public:
    // Takes the descriptor; owns it (closes it when the object goes) unless told otherwise.
    FileObject(int fd, unsigned access, bool ownsDescriptor = true);
    ~FileObject() override;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int HostDescriptor() const override { return fd_; }
    // A file handle is signalled whenever no I/O is in flight, which is always here.
    DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }

    bool CanRead() const { return (access_ & kAccessRead) != 0; }
    bool CanWrite() const { return (access_ & kAccessWrite) != 0; }
    unsigned Access() const { return access_; }

    // FILE_FLAG_DELETE_ON_CLOSE: the host path to remove when the object goes.
    void DeleteOnClose(const std::string& hostPath) { deleteOnClose_ = hostPath; }

  private:
    int fd_;
    unsigned access_;
    bool owns_;
    std::string deleteOnClose_;
};

// CreateFileA without the handle: the opened file, or null with the last error
// set. On success the last error is ERROR_ALREADY_EXISTS when OPEN_ALWAYS or
// CREATE_ALWAYS found the file there, 0 otherwise.
std::shared_ptr<FileObject> OpenFile(LPCSTR path, DWORD desiredAccess, DWORD shareMode,
                                     DWORD disposition, DWORD flagsAndAttributes);

// The descriptor behind a handle for I/O in one direction, or -1 with the last
// error set (ERROR_INVALID_HANDLE, or ERROR_ACCESS_DENIED when a file's access
// does not allow it).
int DescriptorFor(HANDLE handle, bool write);

// Writes all of the data, retrying short writes; 0 or the Win32 error, with
// `written` telling how much went out.
DWORD WriteAll(int fd, const void* data, size_t size, DWORD& written);

} // namespace k32
