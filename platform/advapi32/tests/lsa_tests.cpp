// The LSA policy and LookupAccountNameW: account SIDs and their sizes, rights kept in the machine.
#include <ntsecapi.h>
#include <windows.h>

#include "advapi32/security_ids.h"
#include "host/accounts.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

LSA_UNICODE_STRING Unicode(const std::u16string& text) {
    LSA_UNICODE_STRING u;
    u.Buffer = const_cast<PWSTR>(text.c_str());
    u.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    u.MaximumLength = static_cast<USHORT>(u.Length + sizeof(WCHAR));
    return u;
}

LSA_HANDLE OpenPolicy(ACCESS_MASK access, NTSTATUS* status = nullptr) {
    std::u16string empty;
    LSA_UNICODE_STRING system = Unicode(empty);
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    NTSTATUS s = LsaOpenPolicy(&system, &attributes, access, &policy);
    if (status)
        *status = s;
    return s == STATUS_SUCCESS ? policy : nullptr;
}

std::vector<BYTE> SidOfAccount(const std::string& name) {
    return advapi::SidFromText(host::accounts::SidOf(*host::accounts::Find(name)));
}

// The rights the SID holds as LsaEnumerateAccountRights reports them; the status in `status`.
std::vector<std::string> Rights(LSA_HANDLE policy, std::vector<BYTE> sid, NTSTATUS& status) {
    PLSA_UNICODE_STRING rights = nullptr;
    ULONG count = 0;
    status = LsaEnumerateAccountRights(policy, sid.data(), &rights, &count);
    std::vector<std::string> names;
    for (ULONG i = 0; status == STATUS_SUCCESS && i < count; ++i)
        names.push_back(advapi::NarrowText(rights[i].Buffer, rights[i].Length / sizeof(WCHAR)));
    if (rights)
        LsaFreeMemory(rights);
    return names;
}

NTSTATUS AddRight(LSA_HANDLE policy, std::vector<BYTE> sid, const std::u16string& right) {
    LSA_UNICODE_STRING u = Unicode(right);
    return LsaAddAccountRights(policy, sid.data(), &u, 1);
}

class Lsa : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(host::accounts::Add("svc", "pw"), 0); }
    w32test::TestMachine machine;
};

TEST_F(Lsa, LookupAccountNameTellsTheSizesItNeedsThenTheSid) {
    using Lookup = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, PSID, LPDWORD, LPWSTR, LPDWORD, PSID_NAME_USE);
    auto lookup = reinterpret_cast<Lookup>(
        GetProcAddress(LoadLibraryA("ADVAPI32.DLL"), "LookupAccountNameW"));
    ASSERT_NE(lookup, nullptr);
    const std::u16string computer = advapi::WideText(host::accounts::ComputerName());
    DWORD sidSize = 0, domainSize = 0;
    SID_NAME_USE use = SidTypeInvalid;
    EXPECT_FALSE(lookup(nullptr, u"svc", nullptr, &sidSize, nullptr, &domainSize, &use));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(sidSize, 28u) << "S-1-5-21-x-y-z-RID: five sub-authorities";
    EXPECT_EQ(domainSize, computer.size() + 1) << "with its NUL";
    // A SID buffer that fits and a domain buffer one short still fail.
    std::vector<BYTE> sid(sidSize);
    std::vector<WCHAR> domain(domainSize);
    DWORD shortDomain = domainSize - 1;
    EXPECT_FALSE(lookup(u"", u"svc", sid.data(), &sidSize, domain.data(), &shortDomain, &use));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(shortDomain, domainSize);
    ASSERT_TRUE(lookup(nullptr, u"SVC", sid.data(), &sidSize, domain.data(), &domainSize, &use));
    EXPECT_EQ(advapi::SidText(sid.data()), host::accounts::SidOf(*host::accounts::Find("svc")));
    EXPECT_EQ(std::u16string(domain.data()), computer);
    EXPECT_EQ(domainSize, computer.size()) << "without its NUL on success";
    EXPECT_EQ(use, SidTypeUser);
    std::u16string qualified = computer + u"\\svc";
    DWORD s = 64, d = 64;
    BYTE big[64];
    WCHAR name[64];
    EXPECT_TRUE(lookup(nullptr, qualified.c_str(), big, &s, name, &d, &use));
    EXPECT_EQ(advapi::SidText(big), advapi::SidText(sid.data()));
    s = d = 64;
    EXPECT_TRUE(lookup(nullptr, computer.c_str(), big, &s, name, &d, &use));
    EXPECT_EQ(use, SidTypeDomain);
    EXPECT_EQ(advapi::SidText(big), host::accounts::MachineSid());
    for (const char16_t* unknown : {u"nosuch", u"ELSEWHERE\\svc", u""}) {
        s = d = 64;
        EXPECT_FALSE(lookup(nullptr, unknown, big, &s, name, &d, &use));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NONE_MAPPED));
    }
}

TEST_F(Lsa, RightsAreAddedEnumeratedAndRemoved) {
    LSA_HANDLE policy = OpenPolicy(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES);
    ASSERT_NE(policy, nullptr);
    std::vector<BYTE> sid = SidOfAccount("svc");
    NTSTATUS status = 0;
    EXPECT_TRUE(Rights(policy, sid, status).empty());
    EXPECT_EQ(status, STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(AddRight(policy, sid, u"SeServiceLogonRight"), STATUS_SUCCESS);
    EXPECT_EQ(AddRight(policy, sid, u"SeServiceLogonRight"), STATUS_SUCCESS) << "twice is fine";
    EXPECT_EQ(AddRight(policy, sid, u"SeShutdownPrivilege"), STATUS_SUCCESS);
    EXPECT_EQ(AddRight(policy, sid, u"SeNoSuchRight"), STATUS_NO_SUCH_PRIVILEGE);
    EXPECT_EQ(Rights(policy, sid, status),
              (std::vector<std::string>{"SeServiceLogonRight", "SeShutdownPrivilege"}));
    const std::u16string shutdownName = u"SeShutdownPrivilege";
    LSA_UNICODE_STRING shutdown = Unicode(shutdownName);
    EXPECT_EQ(LsaRemoveAccountRights(policy, sid.data(), FALSE, &shutdown, 1), STATUS_SUCCESS);
    EXPECT_EQ(Rights(policy, sid, status), std::vector<std::string>{"SeServiceLogonRight"});
    EXPECT_EQ(LsaRemoveAccountRights(policy, sid.data(), TRUE, nullptr, 0), STATUS_SUCCESS);
    EXPECT_TRUE(Rights(policy, sid, status).empty());
    BYTE broken[8] = {9, 0, 0, 0, 0, 0, 0, 5};
    EXPECT_EQ(LsaAddAccountRights(policy, broken, &shutdown, 1), STATUS_INVALID_SID);
    EXPECT_EQ(LsaClose(policy), STATUS_SUCCESS);
    EXPECT_EQ(LsaClose(policy), STATUS_INVALID_HANDLE);
}

// LSA texts are counted in bytes of UTF-16 units: a length covers the units it names and no
// more, whether or not a NUL follows; the enumerated rights come back in that form.
TEST_F(Lsa, TextLengthsAreBytesOfUtf16Units) {
    LSA_HANDLE policy = OpenPolicy(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES);
    ASSERT_NE(policy, nullptr);
    std::vector<BYTE> sid = SidOfAccount("svc");
    // "SeShutdownPrivilege" followed by more text and no NUL: 19 units, 38 bytes.
    std::u16string buffer = u"SeShutdownPrivilegeXYZ";
    LSA_UNICODE_STRING right = {38, 38, &buffer[0]};
    EXPECT_EQ(LsaAddAccountRights(policy, sid.data(), &right, 1), STATUS_SUCCESS);
    right.Length = 40; // one unit more names "SeShutdownPrivilegeX"
    EXPECT_EQ(LsaAddAccountRights(policy, sid.data(), &right, 1), STATUS_NO_SUCH_PRIVILEGE);
    PLSA_UNICODE_STRING rights = nullptr;
    ULONG count = 0;
    ASSERT_EQ(LsaEnumerateAccountRights(policy, sid.data(), &rights, &count), STATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(rights[0].Length, 38) << "twice the character count";
    EXPECT_EQ(rights[0].MaximumLength, 40) << "room for the NUL too";
    EXPECT_EQ(std::u16string(rights[0].Buffer), u"SeShutdownPrivilege");
    LsaFreeMemory(rights);
    // The local system named by the empty text: length 0, maximum length 2.
    WCHAR noName[] = u"";
    LSA_UNICODE_STRING local = {0, sizeof noName, noName};
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE second = nullptr;
    EXPECT_EQ(sizeof noName, 2u);
    EXPECT_EQ(LsaOpenPolicy(&local, &attributes, POLICY_LOOKUP_NAMES, &second), STATUS_SUCCESS);
    LsaClose(second);
    LsaClose(policy);
}

// The names LookupAccountNameW takes and the domain it writes are UTF-16: the domain fills
// exactly its characters and the NUL, two bytes each, and not a unit more.
TEST_F(Lsa, LookupAccountNameWritesTheDomainInUtf16Units) {
    const std::u16string computer = advapi::WideText(host::accounts::ComputerName());
    std::vector<WCHAR> domain(computer.size() + 8, WCHAR(0xFFFF));
    DWORD sidSize = 64, domainSize = static_cast<DWORD>(computer.size() + 1);
    BYTE sid[64];
    SID_NAME_USE use = SidTypeInvalid;
    const WCHAR name[] = {'s', 'v', 'c', 0, 'x', 0};
    ASSERT_TRUE(LookupAccountNameW(nullptr, name, sid, &sidSize, domain.data(), &domainSize, &use));
    EXPECT_EQ(domainSize, computer.size());
    EXPECT_EQ(std::u16string(domain.data(), computer.size()), computer);
    EXPECT_EQ(domain[computer.size()], 0);
    EXPECT_EQ(domain[computer.size() + 1], WCHAR(0xFFFF)) << "a unit past the NUL was written";
    // A name outside ANSI cannot be an account of the machine: a surrogate pair is no name.
    const WCHAR smile[] = {0xD83D, 0xDE00, 0};
    domainSize = 64;
    EXPECT_FALSE(
        LookupAccountNameW(nullptr, smile, sid, &sidSize, domain.data(), &domainSize, &use));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NONE_MAPPED));
}

TEST_F(Lsa, APolicyOpenedOnlyToLookUpCannotAddRights) {
    LSA_HANDLE policy = OpenPolicy(POLICY_LOOKUP_NAMES);
    ASSERT_NE(policy, nullptr);
    EXPECT_EQ(AddRight(policy, SidOfAccount("svc"), u"SeServiceLogonRight"), STATUS_ACCESS_DENIED);
    LsaClose(policy);
}

// In a process of its own: 0 when the SID args[0] holds exactly the right args[1].
W32_CHILD_ROLE(RightsInAnotherProcess) {
    LSA_HANDLE policy = OpenPolicy(POLICY_LOOKUP_NAMES);
    NTSTATUS status = 0;
    std::vector<std::string> rights = Rights(policy, advapi::SidFromText(args.at(0)), status);
    LsaClose(policy);
    return rights == std::vector<std::string>{args.at(1)} ? 0 : 1;
}

// As nobody: 0 when the policy cannot be opened for a change.
W32_CHILD_ROLE(OpenPolicyAsNobody) {
    if (!w32test::BecomeNobody())
        return 120;
    NTSTATUS status = 0;
    OpenPolicy(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES, &status);
    return status == STATUS_ACCESS_DENIED ? 0 : 1;
}

TEST_F(Lsa, RightsOutliveTheProcessAndOnlyTheAdministratorChangesThem) {
    LSA_HANDLE policy = OpenPolicy(POLICY_CREATE_ACCOUNT | POLICY_LOOKUP_NAMES);
    ASSERT_EQ(AddRight(policy, SidOfAccount("svc"), u"SeServiceLogonRight"), STATUS_SUCCESS);
    LsaClose(policy);
    EXPECT_EQ(w32test::RunChild(
                  "RightsInAnotherProcess",
                  {host::accounts::SidOf(*host::accounts::Find("svc")), "SeServiceLogonRight"}),
              0);
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    EXPECT_EQ(w32test::RunChild("OpenPolicyAsNobody"), 0);
}

TEST(LsaStatus, StatusesBecomeTheirWin32Errors) {
    struct Case {
        NTSTATUS status;
        ULONG error;
    } cases[] = {
        {STATUS_SUCCESS, ERROR_SUCCESS},
        {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {STATUS_NO_SUCH_PRIVILEGE, ERROR_NO_SUCH_PRIVILEGE},
        {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
        {STATUS_INVALID_SID, ERROR_INVALID_SID},
        {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
        {static_cast<NTSTATUS>(0xC0DEC0DE), ERROR_MR_MID_NOT_FOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LsaNtStatusToWinError(c.status), c.error) << std::hex << c.status;
}

TEST(SecurityIds, TextAndBinaryFormsRoundTrip) {
    for (const char* text :
         {"S-1-5-21-1-2-3-1000", "S-1-1-0", "S-1-5-18", "S-1-5-21-4294967295-1-2-500"})
        EXPECT_EQ(advapi::SidText(advapi::SidFromText(text).data()), text);
    for (const char* bad : {"", "S-1", "S-2-5", "S-1-5-", "X-1-5-21", "S-1-5-21-4294967296",
                            "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"})
        EXPECT_TRUE(advapi::SidFromText(bad).empty()) << bad;
}

} // namespace
