// The PostgreSQL service account against the machine's account database: which proof each
// version takes, the NTLM handshake's failures, and the logon right granted.
#include "ServiceAccount.h"
#include "SspiHandshake.h"
#include "host/accounts.h"
#include "row_name.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char kUser[] = "postgres";
const char kPassword[] = "Pg-Secret1";

// A machine of the configuration with the service account made as `net user` makes it.
class AccountMachine {
  public:
    explicit AccountMachine(const std::string& config) : machine_(config) {
        EXPECT_EQ(host::accounts::Add(kUser, kPassword), 0);
    }

  private:
    w32test::TestMachine machine_;
};

std::vector<std::string> RightsOf(const std::string& name) {
    std::vector<std::string> rights;
    auto account = host::accounts::Find(name);
    if (account)
        host::accounts::RightsOf(host::accounts::SidOf(*account), rights);
    return rights;
}

// VerifyLocalAccount on each version: XP takes LogonUserA, the others the NTLM handshake,
// through SECURITY on NT 4.0 and SECUR32 elsewhere. A library a row lacks shows which one the
// version used.
struct ProofCase {
    const char* name;
    const char* config;
    const char* password;
    bool verified;
};

const ProofCase kProofCases[] = {
    {"XpRight", "version = xp\n", kPassword, true},
    {"XpWrong", "version = xp\n", "pg-secret1", false},
    {"XpWithoutSspi", "version = xp\nmissing = SECUR32.DLL\n", kPassword, true},
    {"XpWithoutLogonUser", "version = xp\nmissing = ADVAPI32.DLL!LogonUserA\n", kPassword, false},
    {"Windows2000Right", "version = 2000\n", kPassword, true},
    {"Windows2000Wrong", "version = 2000\n", "wrong", false},
    {"Windows2000WithoutLogonUser", "version = 2000\nmissing = ADVAPI32.DLL!LogonUserA\n",
     kPassword, true},
    {"Windows2000WithoutSecur32", "version = 2000\nmissing = SECUR32.DLL\n", kPassword, false},
    {"Windows2000WithoutSecurity", "version = 2000\nmissing = SECURITY.DLL\n", kPassword, true},
    {"NT4Right", "version = nt4\n", kPassword, true},
    {"NT4Wrong", "version = nt4\n", "", false},
    {"NT4WithoutSecurity", "version = nt4\nmissing = SECURITY.DLL\n", kPassword, false},
    {"NT4WithoutSecur32", "version = nt4\nmissing = SECUR32.DLL\n", kPassword, true},
    {"Windows2000WithoutCompleteAuthToken",
     "version = 2000\nmissing = SECUR32.DLL!CompleteAuthToken\n", kPassword, true},
    {"Windows2000WithoutAcceptSecurityContext",
     "version = 2000\nmissing = SECUR32.DLL!AcceptSecurityContext\n", kPassword, false},
};

void PrintTo(const ProofCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountProof : public ::testing::TestWithParam<ProofCase> {};

TEST_P(AccountProof, TakesTheVersionsWayAndHoldsOnlyForTheRightPassword) {
    const ProofCase& c = GetParam();
    AccountMachine machine(c.config);
    EXPECT_EQ(VerifyLocalAccount(kUser, c.password), c.verified);
    EXPECT_FALSE(VerifyLocalAccount("nobody-here", c.password));
}

INSTANTIATE_TEST_SUITE_P(Versions, AccountProof, ::testing::ValuesIn(kProofCases),
                         installertest::RowName());

TEST(NtlmHandshake, AWrongPasswordIsRefusedByTheServersSecondLeg) {
    AccountMachine machine("version = 2000\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VerifyCredentialsSspi(".", kUser, "wrong"));
    const std::string told = testing::internal::GetCapturedStderr();
    // The server's first leg only answers the client's NEGOTIATE: the password is proved at
    // its second, the handshake's fourth.
    EXPECT_NE(told.find("AcceptSecurityContext failed with 8009030C\n"), std::string::npos) << told;
    EXPECT_EQ(told.find("InitializeSecurityContext"), std::string::npos) << told;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(VerifyCredentialsSspi(".", kUser, kPassword));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ServiceLogonRight, IsGrantedOnceAndGrantingItAgainAnswersZero) {
    AccountMachine machine("version = xp\n");
    EXPECT_EQ(GrantServiceLogonRight(kUser), 0);
    EXPECT_EQ(GrantServiceLogonRight(kUser), 0);
    auto rights = RightsOf(kUser);
    EXPECT_EQ(std::count(rights.begin(), rights.end(), "SeServiceLogonRight"), 1);
}

// The name goes to LookupAccountNameW as UTF-16 and back to the machine's ANSI: a name with
// Latin-1 letters and the code page's euro sign (0x80, U+20AC) finds its account.
TEST(ServiceLogonRight, IsGrantedToANameBeyondAscii) {
    const char name[] = "Jos\xe9 \x80";
    w32test::TestMachine machine("version = 2000\n");
    ASSERT_EQ(host::accounts::Add(name, kPassword), 0);
    EXPECT_EQ(GrantServiceLogonRight(name), 0);
    EXPECT_EQ(RightsOf(name), std::vector<std::string>{"SeServiceLogonRight"});
    EXPECT_TRUE(RightsOf(kUser).empty());
}

struct RefusedGrant {
    const char* name;
    const char* config;
    std::string account;
};

const RefusedGrant kRefusedGrants[] = {
    {"UnknownAccount", "version = xp\n", "nobody-here"},
    {"NameLongerThan255", "version = xp\n", std::string(256, 'p')},
    {"WithoutLsaAddAccountRights", "version = xp\nmissing = ADVAPI32.DLL!LsaAddAccountRights\n",
     kUser},
    {"WithoutLsaRemoveAccountRights",
     "version = xp\nmissing = ADVAPI32.DLL!LsaRemoveAccountRights\n", kUser},
    {"WithoutLookupAccountNameW", "version = 2000\nmissing = ADVAPI32.DLL!LookupAccountNameW\n",
     kUser},
};

void PrintTo(const RefusedGrant& c, std::ostream* out) {
    *out << c.name;
}

class ServiceLogonRightRefused : public ::testing::TestWithParam<RefusedGrant> {};

TEST_P(ServiceLogonRightRefused, AnswersInvalidData) {
    const RefusedGrant& c = GetParam();
    AccountMachine machine(c.config);
    EXPECT_EQ(GrantServiceLogonRight(c.account.c_str()), ERROR_INVALID_DATA);
    EXPECT_TRUE(RightsOf(kUser).empty());
}

INSTANTIATE_TEST_SUITE_P(Grants, ServiceLogonRightRefused, ::testing::ValuesIn(kRefusedGrants),
                         installertest::RowName());

} // namespace
