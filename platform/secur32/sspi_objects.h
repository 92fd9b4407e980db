// The objects behind SSPI handles: credentials and security contexts of the NTLM package,
// in process-wide tables, and the memory the package hands out for FreeContextBuffer.
//
// A handle's dwLower is the object's number in its table and dwUpper tells credentials from
// contexts, so a context handle given where credentials belong, a deleted handle or a made-up
// one is found by neither table: the caller gets SEC_E_INVALID_HANDLE, as from Windows.
#pragma once

#include "ntlm_session.h"

#include <sspi.h>

#include <memory>
#include <mutex>

namespace secur32 {

// The package this library offers.
constexpr char kNtlmPackage[] = "NTLM";
// NTLM's largest token, as current Windows states it.
constexpr unsigned long kNtlmMaxToken = 2888;

struct Credentials {
    unsigned long use = 0; // SECPKG_CRED_INBOUND and/or SECPKG_CRED_OUTBOUND
    bool hasIdentity = false;
    ntlm::ClientIdentity identity;
};

// One side of a handshake and how far it has come.
struct Context {
    std::shared_ptr<Credentials> credentials;
    std::unique_ptr<ntlm::ClientSession> client; // one of the two
    std::unique_ptr<ntlm::ServerSession> server;
    bool complete = false; // both of its legs are done
    std::mutex lock;       // one call at a time on the context
};

void StoreCredentials(std::shared_ptr<Credentials> credentials, PCredHandle handle);
std::shared_ptr<Credentials> FindCredentials(PCredHandle handle);
bool RemoveCredentials(PCredHandle handle);

void StoreContext(std::shared_ptr<Context> context, PCtxtHandle handle);
std::shared_ptr<Context> FindContext(PCtxtHandle handle);
bool RemoveContext(PCtxtHandle handle);

// Memory for the caller that FreeContextBuffer releases; null when none is left.
void* AllocateContextBuffer(size_t size);
bool FreeContextMemory(void* buffer);

// What the package takes from this machine: its name, its accounts, the time, randomness.
ntlm::Environment MachineEnvironment();

} // namespace secur32
