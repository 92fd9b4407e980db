// The tables of SSPI credentials and contexts, and the package's caller memory.
#include "sspi_objects.h"

#include "../host/accounts.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/random.h>

namespace secur32 {
namespace {

// The dwUpper of each kind of handle.
constexpr ULONG_PTR kCredentialsTag = 0x4e544c43;
// The tags must differ: both tables number from 1, so only dwUpper keeps credentials 1 apart from
// context 1.
constexpr ULONG_PTR kContextTag = 0x4e544c58;
// Seconds from 1601-01-01, where Windows counts time from, to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ull;

// Objects of one kind under numbers that are never used twice in a process.
template <typename Object> class HandleTable {
  public:
    explicit HandleTable(ULONG_PTR tag) : tag_(tag) {}
    // The first number is 1, as last_ is raised before use. The handle must not be null; the table
    // holds its share of the object until Remove.
    void Store(std::shared_ptr<Object> object, PSecHandle handle) {
        std::lock_guard<std::mutex> guard(lock_);
        handle->dwLower = ++last_;
        handle->dwUpper = tag_;
        objects_[handle->dwLower] = std::move(object);
    }
    // Hands out a share of the object, so one that another thread removes meanwhile lives until
    // this caller lets go of it.
    std::shared_ptr<Object> Find(PSecHandle handle) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!handle || handle->dwUpper != tag_)
            return nullptr;
        auto it = objects_.find(handle->dwLower);
        return it == objects_.end() ? nullptr : it->second;
    }
    bool Remove(PSecHandle handle) {
        std::lock_guard<std::mutex> guard(lock_);
        // When two threads remove one handle, only one gets true. A last share is destroyed here
        // under lock_, so an Object's destructor must not call into its own table.
        return handle && handle->dwUpper == tag_ && objects_.erase(handle->dwLower) == 1;
    }

  private:
    const ULONG_PTR tag_;
    std::mutex lock_;
    ULONG_PTR last_ = 0;
    std::map<ULONG_PTR, std::shared_ptr<Object>> objects_;
};

HandleTable<Credentials>& CredentialsTable() {
    static HandleTable<Credentials> table(kCredentialsTag);
    return table;
}

HandleTable<Context>& ContextTable() {
    static HandleTable<Context> table(kContextTag);
    return table;
}

std::mutex& BufferLock() {
    static std::mutex lock;
    return lock;
}

// Hold BufferLock() around each use of the set.
std::set<void*>& Buffers() {
    static std::set<void*> buffers;
    return buffers;
}

uint64_t FileTimeNow() {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // Nanoseconds are summed, then cut to FILETIME's 100 ns units: the start of 1970 gives
    // 116444736000000000. The unsigned 64-bit sum has room until the year 2185.
    return (kEpochDifference * 1000000000ull + since1970.count()) / 100;
}

void RandomBytes(uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(data, size, 0);
        if (got <= 0)
            continue; // interrupted; the kernel's pool never runs dry once seeded
        data += got;
        size -= static_cast<size_t>(got);
    }
}

std::optional<ntlm::Key16> FindAccountHash(const std::string& user) {
    const auto account = host::accounts::Find(user);
    if (!account)
        return std::nullopt;
    return account->ntHash;
}

} // namespace

void StoreCredentials(std::shared_ptr<Credentials> credentials, PCredHandle handle) {
    CredentialsTable().Store(std::move(credentials), handle);
}

std::shared_ptr<Credentials> FindCredentials(PCredHandle handle) {
    return CredentialsTable().Find(handle);
}

bool RemoveCredentials(PCredHandle handle) {
    // A Context holding these credentials keeps its own share, so they outlive their handle.
    return CredentialsTable().Remove(handle);
}

void StoreContext(std::shared_ptr<Context> context, PCtxtHandle handle) {
    ContextTable().Store(std::move(context), handle);
}

std::shared_ptr<Context> FindContext(PCtxtHandle handle) {
    return ContextTable().Find(handle);
}

bool RemoveContext(PCtxtHandle handle) {
    return ContextTable().Remove(handle);
}

void* AllocateContextBuffer(size_t size) {
    // calloc may return null for zero bytes; asking for at least one leaves null to mean that
    // memory ran out.
    void* buffer = std::calloc(1, size ? size : 1);
    if (buffer) {
        std::lock_guard<std::mutex> guard(BufferLock());
        Buffers().insert(buffer);
    }
    return buffer;
}

bool FreeContextMemory(void* buffer) {
    {
        std::lock_guard<std::mutex> guard(BufferLock());
        // The entry goes before the memory: once freed, the address may be handed to another
        // thread, whose new entry must stay. Null is never in the set and gets false.
        if (Buffers().erase(buffer) == 0)
            return false;
    }
    std::free(buffer);
    return true;
}

ntlm::Environment MachineEnvironment() {
    return {host::accounts::ComputerName(), &FindAccountHash, &FileTimeNow, &RandomBytes};
}

} // namespace secur32
