// What one NTLM verification costs: the four legs through SSPI against the machine's account
// database, beside the server's check of the answer alone with the account already in hand.
#include "host/accounts.h"
#include "host/machine.h"
#include "ntlm_session.h"
#include "sspi_leg.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives the process a machine directory of its own while the object lives. The benchmark library
// may call a function several times to settle its iteration count, and each call then starts from
// a fresh directory.
class BenchMachine {
  public:
    BenchMachine() {
        char pattern[] = "/tmp/w32bench-XXXXXX";
        prefix_ = mkdtemp(pattern);
        setenv("W32_PREFIX", prefix_.c_str(), 1);
        // The order matters: the prefix is set, the machine reloaded from it, and only then alice
        // added, so that she belongs to the new directory.
        host::ReloadMachine();
        host::accounts::Add("alice", "Tulip-42");
    }
    ~BenchMachine() {
        std::string command = "rm -rf '" + prefix_ + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

  private:
    std::string prefix_;
};

// The timed loop includes making and freeing the handles, and the NT hash of the password, which
// AcquireCredentialsHandleA computes anew in each iteration.
void BM_SspiVerification(benchmark::State& state) {
    BenchMachine machine;
    SEC_WINNT_AUTH_IDENTITY_A identity{};
    identity.User = reinterpret_cast<unsigned char*>(const_cast<char*>("alice"));
    identity.UserLength = 5;
    identity.Domain = reinterpret_cast<unsigned char*>(const_cast<char*>("."));
    identity.DomainLength = 1;
    identity.Password = reinterpret_cast<unsigned char*>(const_cast<char*>("Tulip-42"));
    identity.PasswordLength = 8;
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_ANSI;
    std::vector<char> clientToken, serverToken;
    for (auto _ : state) {
        CredHandle client, server;
        CtxtHandle clientContext, serverContext;
        TimeStamp expiry;
        AcquireCredentialsHandleA(nullptr, const_cast<SEC_CHAR*>("NTLM"), SECPKG_CRED_OUTBOUND,
                                  nullptr, &identity, nullptr, nullptr, &client, &expiry);
        AcquireCredentialsHandleA(nullptr, const_cast<SEC_CHAR*>("NTLM"), SECPKG_CRED_INBOUND,
                                  nullptr, nullptr, nullptr, nullptr, &server, &expiry);
        // The client's first leg takes no input, but the vector may still hold the last
        // iteration's output.
        serverToken.clear();
        sspitest::Leg(true, &client, &clientContext, true, serverToken, &clientToken);
        sspitest::Leg(false, &server, &serverContext, true, clientToken, &serverToken);
        sspitest::Leg(true, &client, &clientContext, false, serverToken, &clientToken);
        const SECURITY_STATUS verdict =
            sspitest::Leg(false, &server, &serverContext, false, clientToken, &serverToken);
        // SkipWithError does not leave the loop body, so the handles below are still released.
        if (verdict != SEC_E_OK)
            state.SkipWithError("the handshake failed");
        DeleteSecurityContext(&clientContext);
        DeleteSecurityContext(&serverContext);
        FreeCredentialsHandle(&client);
        FreeCredentialsHandle(&server);
    }
}
BENCHMARK(BM_SspiVerification);

void BM_ServerCheckOfTheAnswer(benchmark::State& state) {
    const ntlm::Key16 hash = host::accounts::NtOwf("Tulip-42");
    // The lookup ignores the name and returns the captured hash, so no database is timed. Constant
    // time and random bytes make each new session repeat the reference's CHALLENGE, so the one
    // answer prepared before the loop fits them all.
    ntlm::Environment environment{
        "BENCH", [hash](const std::string&) { return std::optional<ntlm::Key16>(hash); },
        [] { return uint64_t{0}; },
        [](uint8_t* data, size_t size) { std::fill(data, data + size, 0x5a); }};
    ntlm::ClientSession client({"alice", ".", hash}, environment);
    ntlm::ServerSession reference(environment);
    ntlm::Bytes challenge, answer;
    const ntlm::Bytes negotiate = client.Negotiate();
    reference.Challenge(negotiate, &challenge);
    client.Authenticate(challenge, &answer);
    for (auto _ : state) {
        ntlm::ServerSession server(environment);
        ntlm::Bytes unused;
        // Verify checks the answer against the challenge this session issued, so this call must
        // come first and is part of the measured time, though its output is dropped.
        server.Challenge(negotiate, &unused);
        if (server.Verify(answer) != SEC_E_OK)
            state.SkipWithError("the answer was refused");
    }
}
BENCHMARK(BM_ServerCheckOfTheAnswer);

} // namespace

BENCHMARK_MAIN();
