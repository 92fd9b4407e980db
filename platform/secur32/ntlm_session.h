// The two sides of an NTLM handshake, apart from handles and buffers: the client answers the
// server's CHALLENGE with an NTLMv2 AUTHENTICATE message, the server checks that answer
// against the NT hash of the local account it names.
//
// A side takes what it needs of its machine (the computer's name, the account lookup, the
// time, random bytes) from an Environment, so that tests can fix each of them.
#pragma once

#include "ntlm_messages.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace ntlm {

struct Environment {
    std::string computerName; // NetBIOS form, upper case
    // The NT hash of the local account of that name, or nothing for an unknown user.
    std::function<std::optional<Key16>(const std::string& user)> findAccount;
    // Now, in 100 ns units since 1601.
    std::function<uint64_t()> fileTime;
    std::function<void(uint8_t* data, size_t size)> random;
};

// The client's identity as its credentials keep it: the password only as its NT hash.
struct ClientIdentity {
    std::string user;
    std::string domain;
    Key16 ntHash{};
};

// The flags a client offers in its NEGOTIATE message.
constexpr uint32_t kClientFlags = kNegotiateUnicode | kNegotiateOem | kRequestTarget |
                                  kNegotiateNtlm | kNegotiateAlwaysSign |
                                  kNegotiateExtendedSessionSecurity | kNegotiateVersion |
                                  kNegotiate128 | kNegotiateKeyExchange | kNegotiate56;

class ClientSession {
  public:
    ClientSession(ClientIdentity identity, Environment environment);
    Bytes Negotiate();
    // SEC_E_OK with the AUTHENTICATE message in *out, or SEC_E_INVALID_TOKEN for bytes that
    // are no CHALLENGE message.
    LONG Authenticate(const Bytes& challenge, Bytes* out);

  private:
    ClientIdentity identity_;
    Environment environment_;
    Bytes negotiate_;
};

class ServerSession {
  public:
    explicit ServerSession(Environment environment);
    // SEC_E_OK with the CHALLENGE message in *out, or SEC_E_INVALID_TOKEN.
    LONG Challenge(const Bytes& negotiate, Bytes* out);
    // SEC_E_OK when the message proves the password of a local account, SEC_E_LOGON_DENIED
    // when it does not (wrong password, unknown user, foreign domain, no NTLMv2 response, a
    // time more than 36 hours off, a MIC that does not bind the three messages),
    // SEC_E_INVALID_TOKEN when it is malformed.
    LONG Verify(const Bytes& authenticate);
    // The account a successful Verify proved.
    const std::string& User() const { return user_; }

  private:
    bool IsLocalDomain(const std::string& domain) const;
    bool MicMatches(const Bytes& authenticate, const AuthenticateMessage& message,
                    const Key16& sessionBaseKey) const;

    Environment environment_;
    Bytes negotiate_;
    Bytes challenge_;
    Challenge8 serverChallenge_{};
    std::string user_;
};

} // namespace ntlm
