// The NTLM core without handles: the published NTLMv2 vectors, the client's AUTHENTICATE for
// the published CHALLENGE, and the server's verdict on right, wrong and damaged answers.
#include "ntlm_session.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace ntlm {
namespace {

Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

template <size_t N> std::array<uint8_t, N> Fixed(const std::string& text) {
    const Bytes bytes = Hex(text);
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

Bytes Of(const Key16& key) {
    return Bytes(key.begin(), key.end());
}

// The inputs every published example shares: "User" in "Domain" with "Password", whose NT
// hash the examples state.
const Key16 kPasswordHash = Fixed<16>("a4f49c406510bdcab6824ee7c30fd852");
const Challenge8 kServerChallenge = Fixed<8>("0123456789abcdef");
const Challenge8 kClientChallenge = Fixed<8>("aaaaaaaaaaaaaaaa");

// The NTLMv2 example's target information: NetBIOS domain "Domain", NetBIOS server "Server".
Bytes ExampleTargetInfo() {
    return EncodeAvPairs(
        {{kAvNbDomainName, Utf16le("Domain")}, {kAvNbComputerName, Utf16le("Server")}});
}

TEST(NtlmVectors, NtOwfV2AndResponsesMatchThePublishedExample) {
    const Key16 key = NtOwfV2(kPasswordHash, "User", "Domain");
    EXPECT_EQ(Of(key), Hex("0c868a403bfd7a93a3001ef22ef02e3f"));

    const Bytes blob = NtlmV2Blob(0, kClientChallenge, ExampleTargetInfo());
    const Key16 proof = NtProofStr(key, kServerChallenge, blob);
    EXPECT_EQ(Of(proof), Hex("68cd0ab851e51c96aabc927bebef6a1c"));

    const Key16 sessionBaseKey = HmacMd5(key, Of(proof));
    EXPECT_EQ(Of(sessionBaseKey), Hex("8de40ccadbc14a82f15cb0ad0de95ca3"));
    EXPECT_EQ(LmV2Response(key, kServerChallenge, kClientChallenge),
              Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"));
    EXPECT_EQ(Of(Rc4(sessionBaseKey, Fixed<16>("55555555555555555555555555555555"))),
              Hex("c5dad2544fc9799094ce1ce90bc9d03e"));
}

TEST(NtlmVectors, UserNameIsUpperCasedButDomainIsNot) {
    const Key16 key = NtOwfV2(kPasswordHash, "User", "Domain");
    EXPECT_EQ(NtOwfV2(kPasswordHash, "USER", "Domain"), key);
    EXPECT_EQ(NtOwfV2(kPasswordHash, "user", "Domain"), key);
    EXPECT_NE(NtOwfV2(kPasswordHash, "User", "DOMAIN"), key);
    EXPECT_EQ(UpperAnsi("m\xfcller\xf7\xff"), "M\xdcLLER\xf7\xff");
}

// An environment with fixed answers: the accounts of a table, time 0, and random bytes that
// are 0xaa for a challenge and 0x55 for a session key, as the published example draws them.
Environment FixedEnvironment(std::map<std::string, Key16> accounts = {}) {
    Environment e;
    e.computerName = "SERVER";
    e.findAccount = [accounts](const std::string& user) -> std::optional<Key16> {
        for (const auto& [name, hash] : accounts) {
            if (UpperAnsi(name) == UpperAnsi(user))
                return hash;
        }
        return std::nullopt;
    };
    e.fileTime = [] { return uint64_t{0}; };
    e.random = [](uint8_t* data, size_t size) {
        std::fill(data, data + size, size == 8 ? 0xaa : 0x55);
    };
    return e;
}

TEST(NtlmClient, AnswersThePublishedChallengeWithThePublishedResponses) {
    ChallengeMessage challenge;
    challenge.flags = 0xe28a8233;
    challenge.serverChallenge = kServerChallenge;
    challenge.targetName = "Server";
    challenge.targetInfo = ExampleTargetInfo();

    ClientSession client({"User", "Domain", kPasswordHash}, FixedEnvironment());
    client.Negotiate();
    Bytes out;
    ASSERT_EQ(client.Authenticate(EncodeChallenge(challenge), &out), SEC_E_OK);
    const auto message = ParseAuthenticate(out);
    ASSERT_TRUE(message);
    // Without the server's time the client sends LMv2 and signs its own time (here 0).
    EXPECT_EQ(message->lmResponse, Hex("86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"));
    EXPECT_EQ(Bytes(message->ntResponse.begin(), message->ntResponse.begin() + 16),
              Hex("68cd0ab851e51c96aabc927bebef6a1c"));
    EXPECT_EQ(message->encryptedSessionKey, Hex("c5dad2544fc9799094ce1ce90bc9d03e"));
    EXPECT_EQ(message->user, "User");
    EXPECT_EQ(message->domain, "Domain");
    EXPECT_EQ(message->workstation, "SERVER");
    EXPECT_TRUE(message->flags & kNegotiateUnicode);
}

// One handshake between a client and a server session; the server's verdict.
struct Handshake {
    Bytes negotiate, challenge, authenticate;
    LONG challengeStatus = 0, verdict = 0;
};

Handshake RunHandshake(ServerSession& server, const ClientIdentity& identity,
                       const Environment& clientEnvironment = FixedEnvironment()) {
    Handshake h;
    ClientSession client(identity, clientEnvironment);
    h.negotiate = client.Negotiate();
    h.challengeStatus = server.Challenge(h.negotiate, &h.challenge);
    EXPECT_EQ(client.Authenticate(h.challenge, &h.authenticate), SEC_E_OK);
    h.verdict = server.Verify(h.authenticate);
    return h;
}

const Key16 kSecretHash = Fixed<16>("00112233445566778899aabbccddeeff");
const Key16 kOtherHash = Fixed<16>("ffeeddccbbaa99887766554433221100");

TEST(NtlmServer, VerdictOnEachIdentity) {
    struct Case {
        const char* user;
        const char* domain;
        Key16 hash;
        LONG verdict;
    } cases[] = {
        {"alice", ".", kSecretHash, SEC_E_OK},
        {"ALICE", ".", kSecretHash, SEC_E_OK},
        {"alice", "", kSecretHash, SEC_E_OK},
        {"alice", "server", kSecretHash, SEC_E_OK},
        {"alice", ".", kOtherHash, SEC_E_LOGON_DENIED},
        {"mallory", ".", kSecretHash, SEC_E_LOGON_DENIED},
        {"alice", "ELSEWHERE", kSecretHash, SEC_E_LOGON_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " in '" + c.domain + "'");
        ServerSession server(FixedEnvironment({{"alice", kSecretHash}}));
        const Handshake h = RunHandshake(server, {c.user, c.domain, c.hash});
        EXPECT_EQ(h.challengeStatus, SEC_I_CONTINUE_NEEDED);
        EXPECT_EQ(h.verdict, c.verdict);
        EXPECT_EQ(server.User(), c.verdict == SEC_E_OK ? c.user : "");
    }
}

TEST(NtlmServer, ChallengeNamesTheComputerAndStatesTheTime) {
    Environment e = FixedEnvironment();
    e.fileTime = [] { return uint64_t{0x01d2a3b4c5d6e7f8}; };
    ServerSession server(e);
    Bytes challenge;
    ASSERT_EQ(server.Challenge(EncodeNegotiate({kClientFlags}), &challenge), SEC_I_CONTINUE_NEEDED);
    const auto message = ParseChallenge(challenge);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->targetName, "SERVER");
    EXPECT_TRUE(message->flags & kNegotiateTargetInfo);
    EXPECT_FALSE(message->flags & kNegotiateOem); // Unicode was offered, so only Unicode
    const auto pairs = ParseAvPairs(message->targetInfo);
    ASSERT_TRUE(pairs);
    ASSERT_TRUE(FindAvPair(*pairs, kAvNbComputerName));
    EXPECT_EQ(FindAvPair(*pairs, kAvNbComputerName)->value, Utf16le("SERVER"));
    ASSERT_TRUE(FindAvPair(*pairs, kAvNbDomainName));
    EXPECT_EQ(FindAvPair(*pairs, kAvNbDomainName)->value, Utf16le("SERVER"));
    ASSERT_TRUE(FindAvPair(*pairs, kAvTimestamp));
    EXPECT_EQ(FindAvPair(*pairs, kAvTimestamp)->value, Hex("f8e7d6c5b4a3d201"));
}

// The MIC binds every byte of the three messages, so no single damaged byte of the
// AUTHENTICATE message passes, wherever it lies.
TEST(NtlmServer, EveryDamagedByteOfTheAnswerIsRefused) {
    ServerSession reference(FixedEnvironment({{"alice", kSecretHash}}));
    const Handshake h = RunHandshake(reference, {"alice", ".", kSecretHash});
    ASSERT_EQ(h.verdict, SEC_E_OK);
    for (size_t at = 0; at < h.authenticate.size(); ++at) {
        // The server's random bytes are fixed, so the same answer fits a fresh session.
        ServerSession server(FixedEnvironment({{"alice", kSecretHash}}));
        Bytes challenge;
        server.Challenge(h.negotiate, &challenge);
        ASSERT_EQ(challenge, h.challenge);
        Bytes damaged = h.authenticate;
        damaged[at] ^= 0x01;
        EXPECT_NE(server.Verify(damaged), SEC_E_OK) << "byte " << at;
    }
}

// The answer is signed with the server's time from its CHALLENGE; checked later than the
// clock skew allows, it is taken for a replay.
TEST(NtlmServer, AnswerCheckedTooLateIsRefused) {
    constexpr uint64_t kHour = 3600ull * 10000000;
    const struct {
        uint64_t delay;
        LONG verdict;
    } cases[] = {{0, SEC_E_OK}, {35 * kHour, SEC_E_OK}, {37 * kHour, SEC_E_LOGON_DENIED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay / kHour);
        auto now = std::make_shared<uint64_t>(uint64_t{0x01d2000000000000});
        Environment e = FixedEnvironment({{"alice", kSecretHash}});
        e.fileTime = [now] { return *now; };
        ServerSession server(e);
        ClientSession client({"alice", ".", kSecretHash}, FixedEnvironment());
        Bytes challenge, answer;
        server.Challenge(client.Negotiate(), &challenge);
        ASSERT_EQ(client.Authenticate(challenge, &answer), SEC_E_OK);
        *now += c.delay;
        EXPECT_EQ(server.Verify(answer), c.verdict);
    }
}

TEST(NtlmServer, AnswerToAnotherChallengeIsRefused) {
    ServerSession first(FixedEnvironment({{"alice", kSecretHash}}));
    const Handshake h = RunHandshake(first, {"alice", ".", kSecretHash});
    ASSERT_EQ(h.verdict, SEC_E_OK);

    Environment fresh = FixedEnvironment({{"alice", kSecretHash}});
    fresh.random = [](uint8_t* data, size_t size) { std::fill(data, data + size, 0x77); };
    ServerSession second(fresh);
    Bytes challenge;
    second.Challenge(h.negotiate, &challenge);
    EXPECT_EQ(second.Verify(h.authenticate), SEC_E_LOGON_DENIED);
}

TEST(NtlmServer, TruncatedOrForeignMessagesAreRefused) {
    ServerSession reference(FixedEnvironment({{"alice", kSecretHash}}));
    const Handshake h = RunHandshake(reference, {"alice", ".", kSecretHash});
    for (size_t length = 0; length < h.authenticate.size(); ++length) {
        ServerSession server(FixedEnvironment({{"alice", kSecretHash}}));
        Bytes challenge;
        server.Challenge(h.negotiate, &challenge);
        const Bytes cut(h.authenticate.begin(), h.authenticate.begin() + length);
        EXPECT_NE(server.Verify(cut), SEC_E_OK) << "length " << length;
    }
    ServerSession server(FixedEnvironment());
    Bytes out;
    EXPECT_EQ(server.Challenge(h.challenge, &out),
              SEC_E_INVALID_TOKEN); // a CHALLENGE, not a NEGOTIATE
    EXPECT_EQ(server.Challenge(Bytes(h.negotiate.begin(), h.negotiate.begin() + 15), &out),
              SEC_E_INVALID_TOKEN);
    ClientSession client({"alice", ".", kSecretHash}, FixedEnvironment());
    client.Negotiate();
    EXPECT_EQ(client.Authenticate(h.negotiate, &out), SEC_E_INVALID_TOKEN);
}

// Many bytes damaged at once, lengths and offsets among them: the parsers stay inside the
// message (the sanitizer build watches), the server never takes the answer, and the client
// answers a damaged CHALLENGE or refuses it.
TEST(NtlmServer, RandomDamageIsRefusedAndReadSafely) {
    ServerSession reference(FixedEnvironment({{"alice", kSecretHash}}));
    const Handshake h = RunHandshake(reference, {"alice", ".", kSecretHash});
    std::mt19937 random(20261221);
    for (int round = 0; round < 2000; ++round) {
        Bytes answer = h.authenticate, challenge = h.challenge;
        // Up to eight distinct bytes of each, none left at its own value.
        const size_t damages = 1 + random() % 8;
        for (Bytes* message : {&answer, &challenge}) {
            std::set<size_t> places;
            while (places.size() < damages)
                places.insert(random() % message->size());
            for (size_t at : places)
                (*message)[at] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        ServerSession server(FixedEnvironment({{"alice", kSecretHash}}));
        Bytes unused;
        server.Challenge(h.negotiate, &unused);
        EXPECT_NE(server.Verify(answer), SEC_E_OK) << "round " << round;
        ClientSession client({"alice", ".", kSecretHash}, FixedEnvironment());
        client.Negotiate();
        const LONG status = client.Authenticate(challenge, &unused);
        EXPECT_TRUE(status == SEC_E_OK || status == SEC_E_INVALID_TOKEN) << "round " << round;
    }
}

TEST(NtlmMessages, AvPairsMustEndInsideTheirBlock) {
    const Bytes info = ExampleTargetInfo();
    ASSERT_TRUE(ParseAvPairs(info));
    EXPECT_EQ(ParseAvPairs(info)->size(), 2u);
    EXPECT_FALSE(ParseAvPairs(Bytes(info.begin(), info.end() - 4))); // no end marker
    Bytes overlong = info;
    overlong[2] = 0xff; // the first pair claims more bytes than there are
    EXPECT_FALSE(ParseAvPairs(overlong));
}

} // namespace
} // namespace ntlm
