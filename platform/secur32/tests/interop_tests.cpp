// Our NTLM against an independent implementation (python3-ntlm-auth): our client's
// AUTHENTICATE recomputed by it, and its client's AUTHENTICATE accepted by our server.
//
// The peer is this binary in a child role, a plain SSPI program that passes its tokens as hex
// lines on standard input and output; ntlm_interop.py plays the other side.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>

#include "host/accounts.h"
#include "sspi_leg.h"
#include "testmachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ToHex(const char* data, unsigned long size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned long i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<char> ReadHexLine() {
    std::string line;
    std::getline(std::cin, line);
    std::vector<char> out;
    for (size_t i = 0; i + 1 < line.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return out;
}

// "client DOMAIN USER PASSWORD" or "server": prints each token it makes as a hex line and
// each status as "status XXXXXXXX".
W32_CHILD_ROLE(NtlmPeer) {
    const bool isClient = args.at(0) == "client";
    SEC_WINNT_AUTH_IDENTITY_A identity{};
    if (isClient) {
        auto text = [](const std::string& s) {
            return reinterpret_cast<unsigned char*>(const_cast<char*>(s.c_str()));
        };
        identity = {text(args.at(2)),
                    static_cast<unsigned long>(args.at(2).size()),
                    text(args.at(1)),
                    static_cast<unsigned long>(args.at(1).size()),
                    text(args.at(3)),
                    static_cast<unsigned long>(args.at(3).size()),
                    SEC_WINNT_AUTH_IDENTITY_ANSI};
    }
    CredHandle credentials;
    CtxtHandle context;
    TimeStamp expiry;
    if (AcquireCredentialsHandleA(nullptr, const_cast<SEC_CHAR*>("NTLM"),
                                  isClient ? SECPKG_CRED_OUTBOUND : SECPKG_CRED_INBOUND, nullptr,
                                  isClient ? &identity : nullptr, nullptr, nullptr, &credentials,
                                  &expiry) != SEC_E_OK)
        return 2;
    std::vector<char> input, output;
    for (int leg = 0; leg < 2; ++leg) {
        if (!isClient || leg > 0)
            input = ReadHexLine();
        const SECURITY_STATUS status =
            sspitest::Leg(isClient, &credentials, &context, leg == 0, input, &output);
        std::printf("status %08X\n%s\n", static_cast<unsigned>(status),
                    ToHex(output.data(), static_cast<unsigned long>(output.size())).c_str());
        std::fflush(stdout);
        if (status < 0)
            return 1;
    }
    DeleteSecurityContext(&context);
    FreeCredentialsHandle(&credentials);
    return 0;
}

class NtlmInteropTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(host::accounts::Add("alice", "Tulip-42"), 0); }

    // The script's verdict line and exit code for one case.
    w32test::ProgramRun Script(const std::vector<std::string>& args) {
        std::vector<std::string> all = {NTLM_INTEROP_SCRIPT, SelfPath()};
        all.insert(all.end(), args.begin(), args.end());
        return w32test::RunProgram("/usr/bin/python3", all);
    }

    static std::string SelfPath() {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, n) : std::string();
    }

    w32test::TestMachine machine_;
};

TEST_F(NtlmInteropTest, OurClientsAnswerIsRecomputedByTheOtherImplementation) {
    struct Case {
        const char* domain;
        const char* password; // given to our client
        const char* expected; // the script's verdict with the account's password
    } cases[] = {
        {".", "Tulip-42", "match"},
        {"", "Tulip-42", "match"},
        {".", "Tulip-43", "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("domain '") + c.domain + "', password " + c.password);
        const w32test::ProgramRun run =
            Script({"check-client", c.domain, "alice", c.password, "Tulip-42"});
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("verdict ") + c.expected + "\n"), std::string::npos)
            << run.out << run.err;
    }
}

TEST_F(NtlmInteropTest, TheOtherImplementationsClientIsVerifiedByOurServer) {
    struct Case {
        const char* user;
        const char* password;
        const char* domain; // "computer" for the name our CHALLENGE states
        const char* status;
    } cases[] = {
        {"alice", "Tulip-42", "computer", "00000000"},
        {"ALICE", "Tulip-42", ".", "00000000"},
        {"alice", "Tulip-43", "computer", "8009030C"},
        {"nobody-here", "Tulip-42", "computer", "8009030C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " / " + c.password + " in " + c.domain);
        const w32test::ProgramRun run = Script({"check-server", c.domain, c.user, c.password});
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("verdict ") + c.status + "\n"), std::string::npos)
            << run.out << run.err;
    }
}

} // namespace
