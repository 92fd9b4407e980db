// w32 net user: making, listing and removing the machine's accounts, with net's messages.
#include "../../host/accounts.h"
#include "testmachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

const char* const kDone = "The command completed successfully.\n\n";

w32test::ProgramRun Net(const std::vector<std::string>& words, bool unprivileged = false) {
    std::vector<std::string> args{"net"};
    args.insert(args.end(), words.begin(), words.end());
    return w32test::RunProgram(W32_TOOL_PATH, args, "", unprivileged);
}

TEST(NetTool, AccountsAreAddedListedAndDeleted) {
    w32test::TestMachine machine;
    w32test::ProgramRun added = Net({"user", "postgres", "Pg pass", "/add"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.out, kDone);
    ASSERT_EQ(Net({"user", "alice", "a", "/ADD"}).code, 0);
    ASSERT_EQ(Net({"user", "bob", "b", "/add"}).code, 0);
    ASSERT_EQ(Net({"user", "carol", "c", "/add"}).code, 0);
    auto postgres = host::accounts::Find("postgres");
    ASSERT_TRUE(postgres.has_value());
    EXPECT_EQ(postgres->ntHash, host::accounts::NtOwf("Pg pass"));

    w32test::ProgramRun list = Net({"user"});
    EXPECT_EQ(list.code, 0);
    std::string header = "\nUser accounts for \\\\" + host::accounts::ComputerName() + "\n\n" +
                         std::string(79, '-') + "\n";
    EXPECT_EQ(list.out, header +
                            "postgres                 alice                    bob\n"
                            "carol\n" +
                            kDone);

    w32test::ProgramRun again = Net({"user", "POSTGRES", "x", "/add"});
    EXPECT_EQ(again.code, 2);
    EXPECT_EQ(
        again.err,
        "The account already exists.\n\nMore help is available by typing NET HELPMSG 2224.\n\n");
    ASSERT_EQ(Net({"user", "postgres", "changed"}).code, 0);
    EXPECT_EQ(host::accounts::Find("postgres")->ntHash, host::accounts::NtOwf("changed"));

    w32test::ProgramRun deleted = Net({"user", "Postgres", "/delete"});
    EXPECT_EQ(deleted.code, 0);
    EXPECT_EQ(deleted.out, kDone);
    EXPECT_FALSE(host::accounts::Find("postgres").has_value());
    w32test::ProgramRun missing = Net({"user", "postgres", "/delete"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "The user name could not be found.\n\n"
                           "More help is available by typing NET HELPMSG 2221.\n\n");
}

TEST(NetTool, AnEmptyMachineListsNoAccountsAndBadWordsShowTheSyntax) {
    w32test::TestMachine machine;
    w32test::ProgramRun list = Net({"user"});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find(std::string(79, '-') + "\n" + kDone), std::string::npos) << list.out;
    for (auto words : {std::vector<std::string>{"user", "a", "b", "/nonsense"},
                       std::vector<std::string>{"user", "a", "/add"}, std::vector<std::string>{},
                       std::vector<std::string>{"share"}}) {
        w32test::ProgramRun run = Net(words);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err.rfind("The syntax of this command is:", 0), 0u) << run.err;
    }
    w32test::ProgramRun bad = Net({"user", "a:b", "pw", "/add"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("NET HELPMSG 2202"), std::string::npos) << bad.err;
}

TEST(NetTool, OnlyTheAdministratorSeesOrChangesTheAccounts) {
    w32test::TestMachine machine;
    ASSERT_EQ(Net({"user", "dave", "pw", "/add"}).code, 0);
    ASSERT_EQ(chmod(machine.Prefix().c_str(), 0755), 0);
    for (auto words :
         {std::vector<std::string>{"user"}, std::vector<std::string>{"user", "eve", "pw", "/add"},
          std::vector<std::string>{"user", "dave", "/delete"}}) {
        w32test::ProgramRun run = Net(words, true);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "System error 5 has occurred.\n\nAccess is denied.\n\n");
    }
    EXPECT_TRUE(host::accounts::Find("dave").has_value());
}

} // namespace
