// The account database: accounts and their hashes, RIDs, rights, and who may read the file.
#include "host/accounts.h"
#include "host/files.h"
#include "testmachine.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace accounts = host::accounts;

std::string Hex(const std::array<uint8_t, 16>& bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

std::string DatabaseFile(const w32test::TestMachine& machine) {
    return machine.Prefix() + "/security/accounts";
}

// As nobody: 0 when the account args[0] stays hidden and the database cannot be changed.
W32_CHILD_ROLE(AccountsAsNobody) {
    if (!w32test::BecomeNobody())
        return 120;
    std::vector<accounts::Account> all;
    if (accounts::Find(args.at(0)).has_value())
        return 1;
    if (accounts::List(all) != EACCES || !all.empty())
        return 2;
    return accounts::Add("intruder", "x") == EACCES ? 0 : 3;
}

TEST(Accounts, TheNtOneWayFunctionIsMd4OfTheUtf16Password) {
    struct Case {
        const char* password;
        const char* hash;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"password", "8846f7eaee8fb117ad06bdd830b7586c"},
        {"Password", "a4f49c406510bdcab6824ee7c30fd852"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(accounts::NtOwf(c.password)), c.hash) << c.password;
    // An ANSI byte above 0x7f is its Windows-1252 character, not the byte itself.
    EXPECT_NE(accounts::NtOwf("\x80"), accounts::NtOwf(std::string("\xc2\x80")));
}

TEST(Accounts, AccountsAreFoundWithoutRegardToCaseAndGetFreshRids) {
    w32test::TestMachine machine;
    EXPECT_FALSE(accounts::Find("alice").has_value()) << "no database yet";
    ASSERT_EQ(accounts::Add("Alice", "first"), 0);
    ASSERT_EQ(accounts::Add("bob", "second"), 0);
    EXPECT_EQ(accounts::Add("ALICE", "again"), EEXIST);
    auto alice = accounts::Find("aLiCe");
    ASSERT_TRUE(alice.has_value());
    EXPECT_EQ(alice->name, "Alice");
    EXPECT_EQ(alice->rid, 1000u);
    EXPECT_EQ(alice->ntHash, accounts::NtOwf("first"));
    EXPECT_EQ(accounts::Find("bob")->rid, 1001u);
    // A removed account's RID is never given again.
    ASSERT_EQ(accounts::Remove("BOB"), 0);
    EXPECT_EQ(accounts::Remove("bob"), ENOENT);
    ASSERT_EQ(accounts::Add("carol", ""), 0);
    EXPECT_EQ(accounts::Find("carol")->rid, 1002u);
    ASSERT_EQ(accounts::SetPassword("alice", "changed"), 0);
    EXPECT_EQ(accounts::Find("alice")->ntHash, accounts::NtOwf("changed"));
    EXPECT_EQ(accounts::SetPassword("nobody-here", "x"), ENOENT);
    std::vector<accounts::Account> all;
    ASSERT_EQ(accounts::List(all), 0);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Alice");
    EXPECT_EQ(all[1].name, "carol");
}

TEST(Accounts, NamesWindowsRefusesAreRefused) {
    w32test::TestMachine machine;
    for (const char* name : {"", "a/b", "a\\b", "a:b", "a*b", "a?b", "a@b", "...", " . ",
                             "abcdefghijklmnopqrstu", "tab\there"})
        EXPECT_EQ(accounts::Add(name, "pw"), EINVAL) << name;
    for (const char* name : {"John Smith", "a.b", "postgres_1", "abcdefghijklmnopqrst"})
        EXPECT_EQ(accounts::Add(name, "pw"), 0) << name;
}

TEST(Accounts, TheMachineSidIsMadeOnceAndAccountSidsEndInTheirRid) {
    w32test::TestMachine machine;
    std::string sid = accounts::MachineSid();
    ASSERT_EQ(sid.rfind("S-1-5-21-", 0), 0u) << sid;
    unsigned a = 0, b = 0, c = 0;
    char end = 0;
    EXPECT_EQ(std::sscanf(sid.c_str(), "S-1-5-21-%u-%u-%u%c", &a, &b, &c, &end), 3) << sid;
    EXPECT_EQ(accounts::MachineSid(), sid);
    ASSERT_EQ(accounts::Add("dave", "pw"), 0);
    EXPECT_EQ(accounts::MachineSid(), sid) << "adding an account keeps the machine's SID";
    EXPECT_EQ(accounts::SidOf(*accounts::Find("dave")), sid + "-1000");
    ASSERT_EQ(unlink(DatabaseFile(machine).c_str()), 0);
    EXPECT_NE(accounts::MachineSid(), sid) << "a new database draws a SID of its own";
}

TEST(Accounts, TheFileHoldsNoPasswordAndOnlyItsOwnerMayReadIt) {
    w32test::TestMachine machine;
    ASSERT_EQ(accounts::Add("erin", "Sup3r-Secret"), 0);
    std::string text = w32test::ReadHostFile(DatabaseFile(machine));
    EXPECT_EQ(text.find("Sup3r-Secret"), std::string::npos);
    EXPECT_NE(text.find(Hex(accounts::NtOwf("Sup3r-Secret"))), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(DatabaseFile(machine).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(stat((machine.Prefix() + "/security").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Even with the directory opened up, another user reads nothing and changes nothing.
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    ASSERT_EQ(chmod((machine.Prefix() + "/security").c_str(), 0755), 0);
    EXPECT_EQ(w32test::RunChild("AccountsAsNobody", {"erin"}), 0);
}

TEST(Accounts, ADatabaseOthersCouldReadIsNotBelieved) {
    w32test::TestMachine machine;
    ASSERT_EQ(accounts::Add("frank", "pw"), 0);
    ASSERT_EQ(chmod(DatabaseFile(machine).c_str(), 0644), 0);
    EXPECT_FALSE(accounts::Find("frank").has_value());
    EXPECT_EQ(accounts::Add("grace", "pw"), EACCES) << "nor changed";
    ASSERT_EQ(chmod(DatabaseFile(machine).c_str(), 0600), 0);
    EXPECT_TRUE(accounts::Find("frank").has_value());
}

TEST(Accounts, RightsAreKeptBySidAndGoWithTheirAccount) {
    w32test::TestMachine machine;
    ASSERT_EQ(accounts::Add("henry", "pw"), 0);
    std::string sid = accounts::SidOf(*accounts::Find("henry"));
    std::vector<std::string> rights;
    ASSERT_EQ(accounts::RightsOf(sid, rights), 0);
    EXPECT_TRUE(rights.empty());
    EXPECT_EQ(accounts::RemoveRights(sid, {"SeServiceLogonRight"}, false), ENOENT);
    ASSERT_EQ(accounts::AddRights(sid, {"SeServiceLogonRight", "SeBatchLogonRight"}), 0);
    ASSERT_EQ(accounts::AddRights(sid, {"seservicelogonright"}), 0) << "held already";
    ASSERT_EQ(accounts::RightsOf(sid, rights), 0);
    EXPECT_EQ(rights, (std::vector<std::string>{"SeServiceLogonRight", "SeBatchLogonRight"}));
    ASSERT_EQ(accounts::RemoveRights(sid, {"SeBatchLogonRight", "SeTcbPrivilege"}, false), 0);
    ASSERT_EQ(accounts::RightsOf(sid, rights), 0);
    EXPECT_EQ(rights, std::vector<std::string>{"SeServiceLogonRight"});
    ASSERT_EQ(accounts::Remove("henry"), 0);
    ASSERT_EQ(accounts::RightsOf(sid, rights), 0);
    EXPECT_TRUE(rights.empty()) << "a removed account's rights go with it";
}

// The file is replaced whole: a write cut short beside it leaves the database as it was.
TEST(Accounts, AnUnfinishedWriteBesideTheFileChangesNothing) {
    w32test::TestMachine machine;
    ASSERT_EQ(accounts::Add("ivy", "pw"), 0);
    w32test::WriteHostFile(DatabaseFile(machine) + ".new", "machine S-1-5-21-1-2-3\nuser 10");
    EXPECT_TRUE(accounts::Find("ivy").has_value());
    ASSERT_EQ(accounts::Add("jack", "pw"), 0);
    EXPECT_TRUE(accounts::Find("ivy").has_value());
    EXPECT_TRUE(accounts::Find("jack").has_value());
}

} // namespace
