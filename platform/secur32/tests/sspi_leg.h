// One leg of an SSPI handshake for the tests and the benchmark: the other side's token in
// (none on the client's first leg), this side's token out.
#pragma once

#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include <vector>

namespace sspitest {

constexpr unsigned long kTokenCapacity = 2888;

// *output is resized to the token the leg made (empty when it failed).
inline SECURITY_STATUS Leg(bool isClient, CredHandle* credentials, CtxtHandle* context, bool first,
                           std::vector<char>& input, std::vector<char>* output) {
    output->resize(kTokenCapacity);
    SecBuffer outBuffer{kTokenCapacity, SECBUFFER_TOKEN, output->data()};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &outBuffer};
    SecBuffer inBuffer{static_cast<unsigned long>(input.size()), SECBUFFER_TOKEN, input.data()};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 1, &inBuffer};
    unsigned long attributes = 0;
    TimeStamp expiry;
    const SECURITY_STATUS status =
        isClient
            ? InitializeSecurityContextA(credentials, first ? nullptr : context, nullptr, 0, 0,
                                         SECURITY_NATIVE_DREP, first ? nullptr : &inDesc, 0,
                                         context, &outDesc, &attributes, &expiry)
            : AcceptSecurityContext(credentials, first ? nullptr : context, &inDesc, 0,
                                    SECURITY_NATIVE_DREP, context, &outDesc, &attributes, &expiry);
    output->resize(status < 0 ? 0 : outBuffer.cbBuffer);
    return status;
}

} // namespace sspitest
