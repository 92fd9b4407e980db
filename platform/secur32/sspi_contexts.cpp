// The security contexts of the NTLM package: InitializeSecurityContextA (the client's two
// legs), AcceptSecurityContext (the server's two), CompleteAuthToken, DeleteSecurityContext.
//
// NTLM never asks for completion: every leg answers SEC_I_CONTINUE_NEEDED or SEC_E_OK, so a
// caller that lacks CompleteAuthToken still completes a handshake.
#include "sspi_objects.h"

#include <cstring>

namespace secur32 {
namespace {

// Carries NTLM tokens between the callers' SSPI buffers and the handshake sessions. A call without
// a context handle is a side's first leg: it checks the credentials, creates a context with a
// client or server session, and stores it once the token has been written. A call with a handle is
// the second leg and goes through SecondLeg, which finds the context, holds its lock and marks it
// complete on success. The side that initializes sends first, so its token is the input of the
// accepting side's first leg.
PSecBuffer TokenBuffer(PSecBufferDesc description) {
    if (!description || !description->pBuffers)
        return nullptr;
    for (unsigned long i = 0; i < description->cBuffers; ++i) {
        PSecBuffer buffer = &description->pBuffers[i];
        // The high bits of the type are attributes such as read-only, so they are masked off
        // before the comparison. The first token buffer wins.
        if ((buffer->BufferType & ~SECBUFFER_ATTRMASK) == SECBUFFER_TOKEN)
            return buffer;
    }
    return nullptr;
}

std::optional<ntlm::Bytes> ReadToken(PSecBufferDesc input) {
    PSecBuffer buffer = TokenBuffer(input);
    // A null pointer is accepted with size 0 and gives an empty token, which the message parsers
    // then refuse as too short.
    if (!buffer || (!buffer->pvBuffer && buffer->cbBuffer > 0))
        return std::nullopt;
    const auto* data = static_cast<const uint8_t*>(buffer->pvBuffer);
    return ntlm::Bytes(data, data + buffer->cbBuffer);
}

// Puts the token into the caller's buffer, or into one of ours when the caller asks for it.
SECURITY_STATUS WriteToken(PSecBufferDesc output, const ntlm::Bytes& token, bool allocate) {
    PSecBuffer buffer = TokenBuffer(output);
    if (!buffer)
        return SEC_E_INVALID_TOKEN;
    if (allocate) {
        // Replaces whatever pointer the caller had there; the caller releases the new one with
        // FreeContextBuffer.
        buffer->pvBuffer = AllocateContextBuffer(token.size());
        if (!buffer->pvBuffer)
            return SEC_E_INSUFFICIENT_MEMORY;
    } else if (!buffer->pvBuffer || buffer->cbBuffer < token.size()) {
        return SEC_E_BUFFER_TOO_SMALL;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!token.empty())
        std::memcpy(buffer->pvBuffer, token.data(), token.size());
    // Up to here the size was the buffer's capacity; from now on it is the token's length.
    buffer->cbBuffer = static_cast<unsigned long>(token.size());
    return SEC_E_OK;
}

// Serves both sides, as the ISC and ASC bits for allocated memory have the same value. Other
// requested attributes are not reported as granted.
void ReportResult(unsigned long* attributes, bool allocated, PTimeStamp expiry) {
    if (attributes)
        *attributes = allocated ? ISC_RET_ALLOCATED_MEMORY : 0;
    if (expiry)
        expiry->QuadPart = 0x7FFFFFFFFFFFFFFFll; // never
}

// A leg on a context that exists: the side's second one.
template <typename Leg>
SECURITY_STATUS SecondLeg(PCtxtHandle context, PSecBufferDesc input, PCtxtHandle newContext,
                          bool isClient, Leg leg) {
    const auto found = FindContext(context);
    // A context belongs to one side: a handle from InitializeSecurityContextA is refused by
    // AcceptSecurityContext, and the reverse.
    if (!found || (isClient ? !found->client : !found->server))
        return SEC_E_INVALID_HANDLE;
    // Held through the whole leg, so two threads with the same handle cannot both pass the check
    // for completion.
    std::lock_guard<std::mutex> guard(found->lock);
    if (found->complete)
        return SEC_E_OUT_OF_SEQUENCE;
    const auto token = ReadToken(input);
    if (!token)
        return SEC_E_INVALID_TOKEN;
    const SECURITY_STATUS status = leg(*found, *token);
    // Only success completes the context. A client whose buffer was too small may call again, and
    // Authenticate then builds a new answer with fresh random bytes.
    if (status == SEC_E_OK) {
        found->complete = true;
        // The handle stays the same through both legs; it is copied only for a caller that passes
        // a separate variable.
        if (newContext && newContext != context)
            *newContext = *context;
    }
    return status;
}

} // namespace
} // namespace secur32

using namespace secur32;

extern "C" {

SECURITY_STATUS SEC_ENTRY InitializeSecurityContextA(
    PCredHandle phCredential, PCtxtHandle phContext, SEC_CHAR* /*pszTargetName*/,
    unsigned long fContextReq, unsigned long /*Reserved1*/, unsigned long /*TargetDataRep*/,
    PSecBufferDesc pInput, unsigned long /*Reserved2*/, PCtxtHandle phNewContext,
    PSecBufferDesc pOutput, unsigned long* pfContextAttr, PTimeStamp ptsExpiry) {
    const bool allocate = (fContextReq & ISC_REQ_ALLOCATE_MEMORY) != 0;
    SECURITY_STATUS status;
    if (!phContext) {
        const auto credentials = FindCredentials(phCredential);
        if (!credentials)
            return SEC_E_INVALID_HANDLE;
        // The handle is valid here, but it was acquired for the other direction or holds no
        // identity to answer with.
        if (!(credentials->use & SECPKG_CRED_OUTBOUND) || !credentials->hasIdentity)
            return SEC_E_NO_CREDENTIALS;
        if (!phNewContext)
            return SEC_E_INVALID_PARAMETER;
        auto context = std::make_shared<Context>();
        context->credentials = credentials;
        context->client =
            std::make_unique<ntlm::ClientSession>(credentials->identity, MachineEnvironment());
        // The token is written before the context is stored, so a failure here leaves no context
        // behind and the caller's handle untouched.
        status = WriteToken(pOutput, context->client->Negotiate(), allocate);
        if (status != SEC_E_OK)
            return status;
        StoreContext(std::move(context), phNewContext);
        status = SEC_I_CONTINUE_NEEDED;
    } else {
        // The callback runs under the context's lock. Its status is also that of WriteToken, so an
        // answer that could not be delivered does not complete the context.
        status = SecondLeg(
            phContext, pInput, phNewContext, true,
            [&](Context& context, const ntlm::Bytes& challenge) {
                ntlm::Bytes authenticate;
                const LONG result = context.client->Authenticate(challenge, &authenticate);
                return result != SEC_E_OK ? result : WriteToken(pOutput, authenticate, allocate);
            });
        // Error codes are negative and SEC_I codes positive. On an error the attributes and the
        // expiry are left unwritten.
        if (status < 0)
            return status;
    }
    ReportResult(pfContextAttr, allocate, ptsExpiry);
    return status;
}

SECURITY_STATUS SEC_ENTRY AcceptSecurityContext(PCredHandle phCredential, PCtxtHandle phContext,
                                                PSecBufferDesc pInput, unsigned long fContextReq,
                                                unsigned long /*TargetDataRep*/,
                                                PCtxtHandle phNewContext, PSecBufferDesc pOutput,
                                                unsigned long* pfContextAttr,
                                                PTimeStamp ptsExpiry) {
    const bool allocate = (fContextReq & ASC_REQ_ALLOCATE_MEMORY) != 0;
    SECURITY_STATUS status;
    if (!phContext) {
        const auto credentials = FindCredentials(phCredential);
        if (!credentials)
            return SEC_E_INVALID_HANDLE;
        // No identity is asked for, unlike on the client's side: Verify looks up the account that
        // the client names.
        if (!(credentials->use & SECPKG_CRED_INBOUND))
            return SEC_E_NO_CREDENTIALS;
        if (!phNewContext)
            return SEC_E_INVALID_PARAMETER;
        const auto negotiate = ReadToken(pInput);
        if (!negotiate)
            return SEC_E_INVALID_TOKEN;
        auto context = std::make_shared<Context>();
        context->credentials = credentials;
        context->server = std::make_unique<ntlm::ServerSession>(MachineEnvironment());
        ntlm::Bytes challenge;
        status = context->server->Challenge(*negotiate, &challenge);
        // Tests the sign, because a successful Challenge returns SEC_I_CONTINUE_NEEDED, which is
        // not SEC_E_OK.
        if (status < 0)
            return status;
        // Has a variable of its own so that status still says "continue needed" when the leg ends.
        const SECURITY_STATUS written = WriteToken(pOutput, challenge, allocate);
        if (written != SEC_E_OK)
            return written;
        StoreContext(std::move(context), phNewContext);
    } else {
        status = SecondLeg(phContext, pInput, phNewContext, false,
                           [&](Context& context, const ntlm::Bytes& authenticate) {
                               // The output size is set to 0 whatever the result, and the output
                               // description may be missing altogether.
                               const LONG result = context.server->Verify(authenticate);
                               // The last leg has nothing to send back.
                               if (PSecBuffer buffer = TokenBuffer(pOutput))
                                   buffer->cbBuffer = 0;
                               return result;
                           });
        if (status < 0)
            return status;
    }
    ReportResult(pfContextAttr, allocate, ptsExpiry);
    return status;
}

SECURITY_STATUS SEC_ENTRY CompleteAuthToken(PCtxtHandle phContext, PSecBufferDesc /*pToken*/) {
    // Changes nothing and does not ask whether the handshake is finished; only the handle is
    // checked.
    return FindContext(phContext) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS SEC_ENTRY DeleteSecurityContext(PCtxtHandle phContext) {
    // Does not look at whether the handshake is complete, so a caller can also drop one that
    // stopped halfway.
    return RemoveContext(phContext) ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

} // extern "C"
