// Page 6 through OnMessage: the user's mail account offered while the placeholders stand, the
// check box and its fields, the variables written on Back and Next, and the refused Next.
#include "wizard_pages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::Wizard;

const int kUseEmail = 58;
const int kServer = 70;
const int kAddress = 71;

const char kPlaceholderServer[] = "smtp.example.com";
const char kPlaceholderAddress[] = "vornat@example.com";
const char kAccounts[] = "SOFTWARE\\Microsoft\\Internet Account Manager\\Accounts";

// A mail account of the current user; an empty value is written as empty, a null one not at all.
struct MailAccount {
    const char* key;
    const char* server;
    const char* address;
};

void WriteAccount(const MailAccount& account) {
    HKEY key;
    const std::string path = std::string(kAccounts) + "\\" + account.key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    auto write = [&](const char* name, const char* value) {
        if (!value)
            return;
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(lstrlenA(value) + 1)),
                  ERROR_SUCCESS);
    };
    write("SMTP Server", account.server);
    write("SMTP Email Address", account.address);
    RegCloseKey(key);
}

struct DefaultsCase {
    const char* name;
    const char* server; // the variables on entry
    const char* address;
    std::vector<MailAccount> accounts;
    const char* shownServer; // the fields, and the variables, after entry
    const char* shownAddress;
};

const DefaultsCase kDefaultsCases[] = {
    {"OneAccount",
     kPlaceholderServer,
     kPlaceholderAddress,
     {{"00000001", "mail.ulmanor.test", "admin@ulmanor.test"}},
     "mail.ulmanor.test",
     "admin@ulmanor.test"},
    {"FirstAccountLacksAnAddress",
     kPlaceholderServer,
     kPlaceholderAddress,
     {{"00000001", "first.ulmanor.test", nullptr},
      {"00000002", "second.ulmanor.test", "second@ulmanor.test"}},
     "second.ulmanor.test",
     "second@ulmanor.test"},
    {"FirstAccountsServerEmpty",
     kPlaceholderServer,
     kPlaceholderAddress,
     {{"00000001", "", "first@ulmanor.test"},
      {"00000002", "second.ulmanor.test", "second@ulmanor.test"}},
     "second.ulmanor.test",
     "second@ulmanor.test"},
    {"NoAccountIsComplete",
     kPlaceholderServer,
     kPlaceholderAddress,
     {{"00000001", "first.ulmanor.test", ""}},
     kPlaceholderServer,
     kPlaceholderAddress},
    {"NoAccounts",
     kPlaceholderServer,
     kPlaceholderAddress,
     {},
     kPlaceholderServer,
     kPlaceholderAddress},
    {"AddressAlreadyTyped",
     kPlaceholderServer,
     "me@ulmanor.test",
     {{"00000001", "mail.ulmanor.test", "admin@ulmanor.test"}},
     kPlaceholderServer,
     "me@ulmanor.test"},
    {"ServerAlreadyTyped",
     "smtp.ulmanor.test",
     kPlaceholderAddress,
     {{"00000001", "mail.ulmanor.test", "admin@ulmanor.test"}},
     "smtp.ulmanor.test",
     kPlaceholderAddress},
    {"PlaceholderInAnotherCase",
     "SMTP.example.com",
     kPlaceholderAddress,
     {{"00000001", "mail.ulmanor.test", "admin@ulmanor.test"}},
     "SMTP.example.com",
     kPlaceholderAddress},
};

void PrintTo(const DefaultsCase& c, std::ostream* out) {
    *out << c.name;
}

class MailDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(MailDefaults, OfferTheFirstCompleteAccountWhileBothPlaceholdersStand) {
    const DefaultsCase& c = GetParam();
    Wizard wizard;
    for (const auto& account : c.accounts)
        WriteAccount(account);
    auto& host = wizard.Host();
    host.texts["<SMTPServer>"] = c.server;
    host.texts["<EmailAddress>"] = c.address;
    host.numbers["<UseEmail>"] = 1;
    wizard.Enter(6);
    EXPECT_EQ(wizard.Text(kServer), c.shownServer);
    EXPECT_EQ(wizard.Text(kAddress), c.shownAddress);
    EXPECT_EQ(host.texts["<SMTPServer>"], c.shownServer);
    EXPECT_EQ(host.texts["<EmailAddress>"], c.shownAddress);
    EXPECT_TRUE(wizard.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Page6, MailDefaults, ::testing::ValuesIn(kDefaultsCases),
                         installertest::RowName());

TEST(MailBox, EnablesTheFieldsWithoutWritingAVariable) {
    Wizard wizard;
    auto& host = wizard.Host();
    host.texts["<SMTPServer>"] = "smtp.ulmanor.test";
    host.texts["<EmailAddress>"] = "admin@ulmanor.test";
    host.numbers["<UseEmail>"] = 0;
    wizard.Enter(6);
    EXPECT_EQ(IsDlgButtonChecked(wizard.Page(), kUseEmail), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_FALSE(wizard.Enabled(kServer));
    EXPECT_FALSE(wizard.Enabled(kAddress));
    host.calls.clear();
    wizard.Tick(kUseEmail, true);
    EXPECT_EQ(wizard.Command(kUseEmail, BN_CLICKED), 0);
    EXPECT_TRUE(wizard.Enabled(kServer));
    EXPECT_TRUE(wizard.Enabled(kAddress));
    wizard.Tick(kUseEmail, false);
    EXPECT_EQ(wizard.Command(kUseEmail, BN_CLICKED), 0);
    EXPECT_FALSE(wizard.Enabled(kServer));
    EXPECT_FALSE(wizard.Enabled(kAddress));
    // A field's change notice is no command of the page.
    EXPECT_EQ(wizard.Command(kServer, EN_CHANGE), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST(MailBox, TickedOnEntryLeavesTheFieldsEnabled) {
    Wizard wizard;
    wizard.Host().numbers["<UseEmail>"] = 7;
    wizard.Enter(6);
    EXPECT_EQ(IsDlgButtonChecked(wizard.Page(), kUseEmail), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(wizard.Enabled(kServer));
    EXPECT_TRUE(wizard.Enabled(kAddress));
}

// What a button of the host writes, and when Next is refused.
struct LeaveCase {
    const char* name;
    WORD command;
    bool ticked;
    const char* server;
    const char* address;
    LONG answer;
    const char* message; // null: no box
};

const char kServerMessage[] =
    "Please specify a valid SMTP server or deselect the email sending checkbox";
const char kAddressMessage[] =
    "Please specify a valid email address or deselect the email sending checkbox";

const LeaveCase kLeaveCases[] = {
    {"NextValid", 1, true, "smtp.ulmanor.test", "admin@ulmanor.test", 0, nullptr},
    {"NextServerEmpty", 1, true, "", "admin@ulmanor.test", 1, kServerMessage},
    {"NextServerPlaceholder", 1, true, kPlaceholderServer, "admin@ulmanor.test", 1, kServerMessage},
    {"NextBothPlaceholders", 1, true, kPlaceholderServer, kPlaceholderAddress, 1, kServerMessage},
    {"NextAddressEmpty", 1, true, "smtp.ulmanor.test", "", 1, kAddressMessage},
    {"NextAddressPlaceholder", 1, true, "smtp.ulmanor.test", kPlaceholderAddress, 1,
     kAddressMessage},
    {"NextUnticked", 1, false, kPlaceholderServer, "", 0, nullptr},
    {"BackWithPlaceholders", 3, true, kPlaceholderServer, kPlaceholderAddress, 0, nullptr},
    {"BackUnticked", 3, false, "smtp.ulmanor.test", "admin@ulmanor.test", 0, nullptr},
};

void PrintTo(const LeaveCase& c, std::ostream* out) {
    *out << c.name;
}

class MailLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(MailLeave, WritesTheFieldsAndRefusesOnlyATickedNextWithoutRealValues) {
    const LeaveCase& c = GetParam();
    Wizard wizard;
    auto& host = wizard.Host();
    host.texts["<SMTPServer>"] = "smtp.ulmanor.test"; // no mail account is looked for
    host.texts["<EmailAddress>"] = "";
    host.numbers["<UseEmail>"] = 1;
    wizard.Enter(6);
    wizard.Tick(kUseEmail, c.ticked);
    wizard.SetText(kServer, c.server);
    wizard.SetText(kAddress, c.address);
    EXPECT_EQ(wizard.Command(c.command), c.answer);
    EXPECT_EQ(host.numbers["<UseEmail>"], c.ticked ? 1 : 0);
    EXPECT_EQ(host.texts["<SMTPServer>"], c.server);
    EXPECT_EQ(host.texts["<EmailAddress>"], c.address);
    EXPECT_EQ(host.texts["<SMTPServerFinal>"], c.ticked ? c.server : "");
    EXPECT_EQ(host.texts["<EmailAddressFinal>"], c.ticked ? c.address : "");
    auto boxes = wizard.Boxes();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Vornat");
        EXPECT_EQ(boxes[0].icon, "warning");
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    }
}

INSTANTIATE_TEST_SUITE_P(Page6, MailLeave, ::testing::ValuesIn(kLeaveCases),
                         installertest::RowName());

TEST(MailLeave, ARefusedNextLeavesTheFocusWhereItWas) {
    Wizard wizard;
    wizard.Host().numbers["<UseEmail>"] = 1;
    wizard.Enter(6);
    wizard.SetText(kServer, "smtp.ulmanor.test");
    SetFocus(GetDlgItem(wizard.Page(), kServer));
    EXPECT_EQ(wizard.Next(), 1);
    EXPECT_EQ(wizard.OnlyBoxText(), kAddressMessage);
    EXPECT_TRUE(wizard.Focused(kServer));
}

} // namespace
