// GetStdHandle and SetStdHandle: the standard handles are the host's descriptors 0, 1 and 2.
//
// SetStdHandle makes the file the process's own standard stream: its descriptor
// is duplicated onto 0, 1 or 2, so that C stdio, iostreams and a JVM in the
// process write there too. GetStdHandle then answers the handle that was set, as
// Windows does, while it stays open, and otherwise a handle for the descriptor.
#include "fileobject.h"

#include "../host/errors.h"
#include "../host/files.h"

#include <cerrno>
#include <cstdio>
#include <ios>
#include <mutex>
#include <ostream>

// The standard streams as <iostream> declares them. Including it would construct them, and the
// C++ library's locale with them, whenever the library is loaded, in every process, for the few
// that ever switch a standard handle; FlushStreams constructs them when it first runs.
namespace std {
extern ostream cout;
extern ostream clog;
} // namespace std

namespace {

struct StdSlot {
    int fd;
    HANDLE set = nullptr; // what SetStdHandle was given
    HANDLE own = nullptr; // a handle of our own for the descriptor
};

std::mutex slotLock;
StdSlot slots[3] = {{0}, {1}, {2}};

StdSlot* SlotFor(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE:
        return &slots[0];
    case STD_OUTPUT_HANDLE:
        return &slots[1];
    case STD_ERROR_HANDLE:
        return &slots[2];
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

// Looks a handle up without touching the caller's last error.
std::shared_ptr<k32::KernelObject> Peek(HANDLE handle) {
    DWORD saved = GetLastError();
    auto object = handle ? k32::LookupHandle(handle) : nullptr;
    SetLastError(saved);
    return object;
}

HANDLE OwnHandle(StdSlot& slot) {
    if (slot.own && Peek(slot.own))
        return slot.own;
    if (host::Fcntl(slot.fd, F_GETFD) < 0)
        return nullptr; // the process has no such stream
    auto object =
        std::make_shared<k32::FileObject>(slot.fd, k32::kAccessRead | k32::kAccessWrite, false);
    slot.own = k32::InsertHandle(std::move(object));
    return slot.own;
}

// Output buffered for the old destination goes there before the switch.
void FlushStreams() {
    static const std::ios_base::Init streams; // no-op where the program has them already
    std::cout.flush();
    std::clog.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace

extern "C" HANDLE WINAPI GetStdHandle(DWORD nStdHandle) {
    StdSlot* slot = SlotFor(nStdHandle);
    if (!slot)
        return INVALID_HANDLE_VALUE;
    std::lock_guard<std::mutex> guard(slotLock);
    if (slot->set == INVALID_HANDLE_VALUE || (slot->set && Peek(slot->set)))
        return slot->set;
    return OwnHandle(*slot);
}

extern "C" BOOL WINAPI SetStdHandle(DWORD nStdHandle, HANDLE hHandle) {
    StdSlot* slot = SlotFor(nStdHandle);
    if (!slot)
        return FALSE;
    std::lock_guard<std::mutex> guard(slotLock);
    auto object = Peek(hHandle);
    const int fd = object ? object->HostDescriptor() : -1;
    // Windows keeps whatever value it is given; only a real descriptor moves the stream.
    if (fd >= 0 && fd != slot->fd) {
        FlushStreams();
        if (host::Dup2(fd, slot->fd) < 0) {
            host::SetLastErrorFromErrno(errno);
            return FALSE;
        }
    }
    slot->set = hHandle;
    return TRUE;
}
