// VerifyCredentialsSspi: the four legs of an NTLM handshake through the security library's
// entry points, found by name.
#define SECURITY_WIN32
#include "SspiHandshake.h"

#include "EntryPoints.h"

#include <security.h>

#include <cstdio>

namespace {

// The entry points of one verification; cleared after it.
struct SecurityFunctions {
    ACCEPT_SECURITY_CONTEXT_FN acceptSecurityContext;
    ACQUIRE_CREDENTIALS_HANDLE_FN_A acquireCredentialsHandle;
    COMPLETE_AUTH_TOKEN_FN completeAuthToken; // may be missing
    DELETE_SECURITY_CONTEXT_FN deleteSecurityContext;
    FREE_CONTEXT_BUFFER_FN freeContextBuffer;
    FREE_CREDENTIALS_HANDLE_FN freeCredentialsHandle;
    INITIALIZE_SECURITY_CONTEXT_FN_A initializeSecurityContext;
    QUERY_SECURITY_PACKAGE_INFO_FN_A querySecurityPackageInfo;
};

HMODULE securityLibrary;
SecurityFunctions security;

char ntlmPackage[] = "NTLM";

// One end of the handshake.
struct HandshakeSide {
    bool initialised; // after its first successful leg
    bool hasCredentials;
    bool hasContext;
    CredHandle credentials;
    CtxtHandle context;
};

// A token buffer: what the side's last leg wrote, or what the next leg reads.
struct Token {
    BYTE* data;
    DWORD length;
};

enum class Role { Client, Server };

template <class Function> bool Resolve(const char* name, Function* slot) {
    return ResolveEntryPoint(securityLibrary, name, slot);
}

void UnloadSecurityLibrary() {
    FreeLibrary(securityLibrary);
    securityLibrary = nullptr;
    ZeroMemory(&security, sizeof security);
}

// NT 4.0 names the library SECURITY; every later system and Windows 95/98/Me SECUR32.
bool LoadSecurityLibrary() {
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return false;
    const bool nt4 = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 4 &&
                     version.dwMinorVersion == 0;
    securityLibrary = LoadLibraryA(nt4 ? "security.dll" : "secur32.dll");
    if (!securityLibrary)
        return false;
    // In the table's order, up to the first one missing; CompleteAuthToken may be missing.
    if (Resolve("AcceptSecurityContext", &security.acceptSecurityContext) &&
        Resolve("AcquireCredentialsHandleA", &security.acquireCredentialsHandle) &&
        (Resolve("CompleteAuthToken", &security.completeAuthToken) || true) &&
        Resolve("DeleteSecurityContext", &security.deleteSecurityContext) &&
        Resolve("FreeContextBuffer", &security.freeContextBuffer) &&
        Resolve("FreeCredentialsHandle", &security.freeCredentialsHandle) &&
        Resolve("InitializeSecurityContextA", &security.initializeSecurityContext) &&
        Resolve("QuerySecurityPackageInfoA", &security.querySecurityPackageInfo))
        return true;
    UnloadSecurityLibrary();
    return false;
}

bool Failed(const char* call, SECURITY_STATUS status) {
    std::fprintf(stderr, "%s failed with %08X\n", call, static_cast<unsigned>(status));
    return false;
}

bool AcquireCredentials(HandshakeSide* side, Role role, SEC_WINNT_AUTH_IDENTITY_A* identity) {
    TimeStamp expiry;
    const SECURITY_STATUS status = security.acquireCredentialsHandle(
        nullptr, ntlmPackage, role == Role::Client ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND,
        nullptr, role == Role::Client ? identity : nullptr, nullptr, nullptr, &side->credentials,
        &expiry);
    if (status < 0)
        return Failed("AcquireCredentialsHandle", status);
    side->hasCredentials = true;
    return true;
}

// A leg's token completed where the package asks for it.
bool CompleteToken(HandshakeSide* side, SECURITY_STATUS status, SecBufferDesc* output) {
    if (status != SEC_I_COMPLETE_NEEDED && status != SEC_I_COMPLETE_AND_CONTINUE)
        return true;
    if (!security.completeAuthToken) {
        std::fputs("CompleteAuthToken not supported.\n", stderr);
        return false;
    }
    const SECURITY_STATUS completed = security.completeAuthToken(&side->context, output);
    return completed < 0 ? Failed("CompleteAuthToken", completed) : true;
}

// One leg of a side: reads the other side's last token (none for the client's first leg) and
// writes its own to output, whose length becomes the token's.
bool RunLeg(HandshakeSide* side, Role role, SEC_WINNT_AUTH_IDENTITY_A* identity, const Token* input,
            Token* output, DWORD capacity) {
    if (!side->initialised && !AcquireCredentials(side, role, identity))
        return false;
    SecBuffer outputBuffer = {capacity, SECBUFFER_TOKEN, output->data};
    SecBufferDesc outputDescription = {SECBUFFER_VERSION, 1, &outputBuffer};
    SecBuffer inputBuffer = {input ? input->length : 0, SECBUFFER_TOKEN,
                             input ? input->data : nullptr};
    SecBufferDesc inputDescription = {SECBUFFER_VERSION, 1, &inputBuffer};
    CtxtHandle* context = side->initialised ? &side->context : nullptr;
    unsigned long attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status;
    if (role == Role::Client) {
        status = security.initializeSecurityContext(
            &side->credentials, context, nullptr, 0, 0, SECURITY_NATIVE_DREP,
            input ? &inputDescription : nullptr, 0, &side->context, &outputDescription, &attributes,
            &expiry);
        if (status < 0)
            return Failed("InitializeSecurityContext", status);
    } else {
        status = security.acceptSecurityContext(&side->credentials, context, &inputDescription, 0,
                                                SECURITY_NATIVE_DREP, &side->context,
                                                &outputDescription, &attributes, &expiry);
        if (status < 0)
            return Failed("AcceptSecurityContext", status);
    }
    side->hasContext = true;
    if (!CompleteToken(side, status, &outputDescription))
        return false;
    output->length = outputBuffer.cbBuffer;
    side->initialised = true;
    return true;
}

void Release(HandshakeSide* side) {
    if (side->hasContext)
        security.deleteSecurityContext(&side->context);
    if (side->hasCredentials)
        security.freeCredentialsHandle(&side->credentials);
}

// The package's largest token, or 0 when the package is unknown.
DWORD MaximumTokenSize() {
    PSecPkgInfoA package = nullptr;
    if (security.querySecurityPackageInfo(ntlmPackage, &package) < 0 || !package)
        return 0;
    const DWORD size = package->cbMaxToken;
    security.freeContextBuffer(package);
    return size;
}

// Always four legs; the statuses of the legs never add or spare one.
bool Handshake(SEC_WINNT_AUTH_IDENTITY_A* identity, Token* clientToken, Token* serverToken,
               DWORD capacity) {
    HandshakeSide client;
    HandshakeSide server;
    ZeroMemory(&client, sizeof client);
    ZeroMemory(&server, sizeof server);
    const bool verified =
        RunLeg(&client, Role::Client, identity, nullptr, clientToken, capacity) &&
        RunLeg(&server, Role::Server, nullptr, clientToken, serverToken, capacity) &&
        RunLeg(&client, Role::Client, identity, serverToken, clientToken, capacity) &&
        RunLeg(&server, Role::Server, nullptr, clientToken, serverToken, capacity);
    Release(&client);
    Release(&server);
    return verified;
}

} // namespace

bool VerifyCredentialsSspi(const char* domain, const char* user, const char* password) {
    if (!LoadSecurityLibrary())
        return false;
    const DWORD capacity = MaximumTokenSize();
    HANDLE heap = GetProcessHeap();
    Token clientToken = {static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, capacity)), 0};
    Token serverToken = {static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, capacity)), 0};
    SEC_WINNT_AUTH_IDENTITY_A identity;
    identity.User = reinterpret_cast<unsigned char*>(const_cast<char*>(user));
    identity.UserLength = lstrlenA(user);
    identity.Domain = reinterpret_cast<unsigned char*>(const_cast<char*>(domain));
    identity.DomainLength = lstrlenA(domain);
    identity.Password = reinterpret_cast<unsigned char*>(const_cast<char*>(password));
    identity.PasswordLength = lstrlenA(password);
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    const bool verified = clientToken.data && serverToken.data &&
                          Handshake(&identity, &clientToken, &serverToken, capacity);
    UnloadSecurityLibrary();
    if (clientToken.data)
        HeapFree(heap, 0, clientToken.data);
    if (serverToken.data)
        HeapFree(heap, 0, serverToken.data);
    return verified;
}
