// Page 4 through OnMessage: the port fields' rules and their order, the ports probed on real
// listening sockets, the internal ports' search, the database values and the account group.
#include "held_ports.h"
#include "host/accounts.h"
#include "wizard_pages.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using installertest::Family;
using installertest::HeldPorts;
using installertest::Wizard;

const int kDatabaseLabel = 58;
const int kList = 59;
const int kName = 63;
const int kPassword = 64;
const int kConfirmation = 65;
const int kBusy = 67;
const int kHttp = 70;
const int kHttps = 71;
const int kAccountGroup[] = {60, 61, 62, 66, kName, kPassword, kConfirmation};

// Each machine has a network of its own, so that the database's fixed ports are free in it
// whatever other tests hold at the same time.
const char kOwnNetwork[] = "network = own\n";

const char kSite[] = "http://www.example.com/vornat/download";

std::string Port(int port) {
    return std::to_string(port);
}

std::vector<std::string> VariablesSet(const std::vector<std::string>& calls) {
    std::vector<std::string> set;
    for (const auto& call : calls)
        if (call.rfind("Set", 0) == 0)
            set.push_back(call);
    return set;
}

bool Called(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Enters page 4 of a machine with the host's defaults and the two port fields filled.
void EnterWithPorts(Wizard& wizard, LONG database, const std::string& http,
                    const std::string& https) {
    auto& host = wizard.Host();
    host.numbers["<Database>"] = database;
    host.texts["<RMIServerPort>"] = "0";
    host.texts["<WebservicePort>"] = "0";
    host.texts["<RMIObjectPort>"] = "0";
    host.texts["<AJPPort>"] = "0";
    wizard.Enter(4);
    wizard.SetText(kHttp, http);
    wizard.SetText(kHttps, https);
    host.calls.clear();
}

void ExpectRefusal(const Wizard& wizard, const std::string& text, int focus) {
    auto boxes = wizard.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << text;
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "Vornat installation");
    EXPECT_EQ(boxes[0].icon, "error");
    EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
    EXPECT_TRUE(wizard.Focused(focus)) << "focus on " << focus;
    EXPECT_FALSE(wizard.Visible(kBusy));
}

// The field rules, each tested on both fields before the next: an HTTPS text that fails a
// rule shows whether the HTTP text passed the rules before it.
struct FieldCase {
    const char* name;
    const char* http;
    const char* https;
    const char* message;
    int focus;
};

const FieldCase kFieldCases[] = {
    {"BothEmpty", "", "", "HTTP port must be specified", kHttp},
    {"HttpsEmpty", "8080", "", "HTTPS port must be specified", kHttps},
    {"EmptyBeforeNotInteger", "", "x", "HTTP port must be specified", kHttp},
    {"EmptyHttpsBeforeNotIntegerHttp", "x", "", "HTTPS port must be specified", kHttps},
    {"LeadingZero", "08080", "x", "HTTP port must be an integer value", kHttp},
    {"PlusSign", "+8080", "x", "HTTP port must be an integer value", kHttp},
    {"LeadingBlank", " 8080", "x", "HTTP port must be an integer value", kHttp},
    {"TrailingBlank", "8080 ", "x", "HTTP port must be an integer value", kHttp},
    {"TrailingLetters", "8080a", "x", "HTTP port must be an integer value", kHttp},
    {"TooLongForANumber", "99999999999", "x", "HTTP port must be an integer value", kHttp},
    {"MinusOneIsAnInteger", "-1", "x", "HTTPS port must be an integer value", kHttps},
    {"ZeroIsAnInteger", "0", "0443", "HTTPS port must be an integer value", kHttps},
    {"IntegerBeforeSize", "65536", "x", "HTTPS port must be an integer value", kHttps},
    {"HttpTooLarge", "65536", "70000", "HTTP port must be smaller than 65536", kHttp},
    {"HttpsTooLarge", "-1", "65536", "HTTPS port must be smaller than 65536", kHttps},
    {"LargestPortPasses", "65535", "2147483647", "HTTPS port must be smaller than 65536", kHttps},
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class PortFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PortFields, AreCheckedRuleByRuleBeforeAnyPortIsProbed) {
    const FieldCase& c = GetParam();
    Wizard wizard;
    EnterWithPorts(wizard, 1, c.http, c.https);
    EXPECT_EQ(wizard.Next(), 1);
    ExpectRefusal(wizard, c.message, c.focus);
    // Only the database choice was written: no port was searched.
    EXPECT_EQ(VariablesSet(wizard.Host().calls),
              (std::vector<std::string>{"SetNumberVariable <Database> 1",
                                        "SetNumberVariable <IT_Type> 2"}));
}

INSTANTIATE_TEST_SUITE_P(Page4, PortFields, ::testing::ValuesIn(kFieldCases),
                         installertest::RowName());

// "<Database>" selects the list's entry on entry; Next writes the entry + 1 before any check.
struct ChoiceCase {
    const char* name;
    LONG database;
    LRESULT selected;
    LONG written;
    LONG installType;
};

const ChoiceCase kChoiceCases[] = {
    {"MySql", 1, 0, 1, 2},
    {"PostgreSql", 2, 1, 2, 4},
    {"UnknownThree", 3, CB_ERR, 0, 4},
    {"UnknownZero", 0, CB_ERR, 0, 4},
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class DatabaseChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DatabaseChoice, IsWrittenBeforeTheChecksAndStaysWrittenWhenOneFails) {
    const ChoiceCase& c = GetParam();
    Wizard wizard;
    EnterWithPorts(wizard, c.database, "", "8443");
    EXPECT_EQ(SendDlgItemMessageA(wizard.Page(), kList, CB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(SendDlgItemMessageA(wizard.Page(), kList, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(wizard.Next(), 1);
    EXPECT_EQ(wizard.OnlyBoxText(), "HTTP port must be specified");
    EXPECT_EQ(wizard.Host().numbers["<Database>"], c.written);
    EXPECT_EQ(wizard.Host().numbers["<IT_Type>"], c.installType);
}

INSTANTIATE_TEST_SUITE_P(Page4, DatabaseChoice, ::testing::ValuesIn(kChoiceCases),
                         installertest::RowName());

TEST(DatabaseChoice, ListsBothServersInOrder) {
    Wizard wizard;
    wizard.Host().numbers["<Database>"] = 1;
    wizard.Enter(4);
    char text[32];
    SendDlgItemMessageA(wizard.Page(), kList, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "MySQL");
    SendDlgItemMessageA(wizard.Page(), kList, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "PostgreSQL");
    EXPECT_FALSE(wizard.Visible(kBusy));
}

// A taken HTTP or HTTPS port is refused with the first free port above it.
struct TakenCase {
    const char* name;
    bool https;       // the HTTPS port is the taken one (the HTTP port is free)
    int alsoTaken;    // ports above it that are taken too
    const char* text; // with %d for the suggestion
};

const char kHttpTaken[] = "Given HTTP port is already in use. Please select another port (e.g. "
                          "%d) or close the program that reserves the port.";
const char kHttpsTaken[] = "Given HTTPS port is already in use. Please select another port "
                           "(e.g. %d) or close the program that reserves the port.";

const TakenCase kTakenCases[] = {
    {"HttpNextOneFree", false, 0, kHttpTaken},
    {"HttpNextTwoTaken", false, 2, kHttpTaken},
    {"HttpsNextOneFree", true, 0, kHttpsTaken},
    {"HttpsNextTwoTaken", true, 2, kHttpsTaken},
};

void PrintTo(const TakenCase& c, std::ostream* out) {
    *out << c.name;
}

class TakenPort : public ::testing::TestWithParam<TakenCase> {};

TEST_P(TakenPort, IsRefusedWithTheFirstFreePortAbove) {
    const TakenCase& c = GetParam();
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    const int run = held.FreeRun(8);
    ASSERT_NE(run, 0);
    const int taken = c.https ? run + 4 : run;
    for (int port = taken; port <= taken + c.alsoTaken; ++port)
        ASSERT_TRUE(held.Hold(port)) << port;
    EnterWithPorts(wizard, 1, Port(c.https ? run + 7 : taken), Port(c.https ? taken : run + 7));
    EXPECT_EQ(wizard.Next(), 1);
    char text[512];
    wsprintfA(text, c.text, taken + c.alsoTaken + 1);
    ExpectRefusal(wizard, text, c.https ? kHttps : kHttp);
    EXPECT_FALSE(Called(wizard.Host().calls, "SetTextVariable <RMIServerPort>"));
}

INSTANTIATE_TEST_SUITE_P(Page4, TakenPort, ::testing::ValuesIn(kTakenCases),
                         installertest::RowName());

// Before the probes the page lets its thread's waiting messages through, so that the busy
// notice is drawn; a quit among them ends the Next there.
TEST(BusyNotice, WaitingMessagesAreDispatchedAndAQuitEndsTheNext) {
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    const int run = held.FreeRun(2);
    EnterWithPorts(wizard, 1, Port(run), Port(run + 1));
    installertest::commandsReceived.clear();
    PostMessageA(wizard.Page(), WM_COMMAND, 1234, 0);
    PostQuitMessage(0);
    EXPECT_EQ(wizard.Next(), 0);
    EXPECT_EQ(installertest::commandsReceived, std::vector<WPARAM>{1234});
    EXPECT_TRUE(wizard.Visible(kBusy));
    EXPECT_TRUE(wizard.Boxes().empty());
    EXPECT_EQ(VariablesSet(wizard.Host().calls),
              (std::vector<std::string>{"SetNumberVariable <Database> 1",
                                        "SetNumberVariable <IT_Type> 2"}));
}

TEST(InternalPorts, MoveUpToTheFirstFreePortAndTheMySqlValuesAreWritten) {
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    const int run = held.FreeRun(12);
    ASSERT_NE(run, 0);
    const int rmiServer = run, webservice = run + 3, ajp = run + 6;
    ASSERT_TRUE(held.Hold(rmiServer));
    ASSERT_TRUE(held.Hold(ajp));
    ASSERT_TRUE(held.Hold(ajp + 1));
    EnterWithPorts(wizard, 1, Port(run + 10), Port(run + 11));
    auto& host = wizard.Host();
    host.texts["<RMIServerPort>"] = Port(rmiServer);
    host.texts["<WebservicePort>"] = Port(webservice);
    host.texts["<RMIObjectPort>"] = "not a number";
    host.texts["<AJPPort>"] = Port(ajp);

    EXPECT_EQ(wizard.Next(), 0);
    EXPECT_TRUE(wizard.Boxes().empty()) << wizard.OnlyBoxText();
    EXPECT_FALSE(wizard.Visible(kBusy));
    EXPECT_EQ(host.texts["<RMIServerPort>"], Port(rmiServer + 1));
    EXPECT_EQ(host.texts["<WebservicePort>"], Port(webservice));
    EXPECT_EQ(host.texts["<RMIObjectPort>"], "0"); // port 0 always binds
    EXPECT_EQ(host.texts["<AJPPort>"], Port(ajp + 2));
    EXPECT_EQ(VariablesSet(host.calls),
              (std::vector<std::string>{
                  "SetNumberVariable <Database> 1", "SetNumberVariable <IT_Type> 2",
                  "SetTextVariable <RMIServerPort>", "SetTextVariable <WebservicePort>",
                  "SetTextVariable <RMIObjectPort>", "SetTextVariable <AJPPort>",
                  "SetNumberVariable <SQLServerPort> 3306", "SetTextVariable <DatabaseJDBCURL>",
                  "SetTextVariable <DatabaseDriver>"}));
    EXPECT_EQ(host.texts["<DatabaseJDBCURL>"], "jdbc:mysql://127.0.0.1:3306/vornat");
    EXPECT_EQ(host.texts["<DatabaseDriver>"], "org.gjt.mm.mysql.Driver");
}

// Something on the chosen database's port: this installation cannot use it.
struct DatabasePortCase {
    const char* name;
    LONG database;
    int port;
    const char* message;
};

const DatabasePortCase kDatabasePortCases[] = {
    {"MySql", 1, 3306,
     "MySQL port is already reserved. This installation cannot cope with an existing MySQL "
     "installation. Please either select the PostgreSQL installation or get the Java installer "
     "(titled \"Linux/Unix installer\"), which is able to connect to an existing database "
     "server, from "},
    {"PostgreSql", 2, 5432,
     "PostgreSQL port is already reserved. This installation cannot cope with an existing "
     "PostgreSQL installation. Please either select the MySQL installation or get the Java "
     "installer (titled \"Linux/Unix installer\"), which is able to connect to an existing "
     "database server, from "},
};

void PrintTo(const DatabasePortCase& c, std::ostream* out) {
    *out << c.name;
}

class DatabasePortTaken : public ::testing::TestWithParam<DatabasePortCase> {};

TEST_P(DatabasePortTaken, KeepsTheUserOnTheListWithThePortAlreadySet) {
    const DatabasePortCase& c = GetParam();
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    ASSERT_TRUE(held.Hold(c.port));
    const int run = held.FreeRun(2);
    EnterWithPorts(wizard, c.database, Port(run), Port(run + 1));
    EXPECT_EQ(wizard.Next(), 1);
    ExpectRefusal(wizard, std::string(c.message) + kSite + ".", kList);
    auto& host = wizard.Host();
    EXPECT_EQ(host.numbers["<SQLServerPort>"], c.port);
    EXPECT_TRUE(Called(host.calls, "SetTextVariable <AJPPort>"));
    EXPECT_FALSE(Called(host.calls, "SetTextVariable <DatabaseJDBCURL>"));
    EXPECT_FALSE(Called(host.calls, "SetTextVariable <AdminName>"));
}

INSTANTIATE_TEST_SUITE_P(Page4, DatabasePortTaken, ::testing::ValuesIn(kDatabasePortCases),
                         installertest::RowName());

// The service-account group on entry, by family and database.
struct GroupCase {
    const char* name;
    Family family;
    LONG database;
    bool group;
    bool list;
};

const GroupCase kGroupCases[] = {
    {"NtPostgreSql", Family::Nt, 2, true, true},
    {"NtMySql", Family::Nt, 1, false, true},
    {"NtUnknown", Family::Nt, 3, false, true},
    {"DesktopPostgreSql", Family::Desktop, 2, false, false},
    {"DesktopMySql", Family::Desktop, 1, false, false},
};

void PrintTo(const GroupCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(AccountGroup, IsShownOnEntryOnlyForPostgreSqlOnTheNtFamily) {
    const GroupCase& c = GetParam();
    Wizard wizard(c.family);
    auto& host = wizard.Host();
    host.numbers["<Database>"] = c.database;
    host.texts["<AdminName>"] = "postgres";
    host.texts["<AdminPassword>"] = "Secret";
    wizard.Enter(4);
    for (int control : kAccountGroup)
        EXPECT_EQ(wizard.Visible(control), c.group) << control;
    EXPECT_EQ(wizard.Visible(kList), c.list);
    EXPECT_EQ(wizard.Visible(kDatabaseLabel), c.list);
    EXPECT_EQ(wizard.Text(kName), "postgres");
    EXPECT_EQ(wizard.Text(kPassword), "Secret");
    EXPECT_EQ(wizard.Text(kConfirmation), "Secret");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "GetTextVariable <AdminPassword>"),
              2);
    EXPECT_TRUE(VariablesSet(host.calls).empty());
}

INSTANTIATE_TEST_SUITE_P(Page4, AccountGroup, ::testing::ValuesIn(kGroupCases),
                         installertest::RowName());

TEST(AccountGroup, FollowsTheListsSelection) {
    Wizard wizard;
    wizard.Host().numbers["<Database>"] = 1;
    wizard.Enter(4);
    EXPECT_EQ(wizard.Choose(kList, 1), 0);
    for (int control : kAccountGroup)
        EXPECT_TRUE(wizard.Visible(control)) << control;
    EXPECT_EQ(wizard.Choose(kList, 0), 0);
    for (int control : kAccountGroup)
        EXPECT_FALSE(wizard.Visible(control)) << control;
    // Another notice of the list changes nothing.
    SendDlgItemMessageA(wizard.Page(), kList, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(wizard.Command(kList, CBN_DROPDOWN), 0);
    EXPECT_FALSE(wizard.Visible(kName));
    EXPECT_TRUE(wizard.Boxes().empty());
}

// The service account of the machine, made as `net user` makes it.
const char kServiceAccount[] = "postgres";
const char kServicePassword[] = "Pg-Secret1";

std::vector<std::string> RightsOf(const std::string& name) {
    std::vector<std::string> rights;
    if (auto account = host::accounts::Find(name))
        host::accounts::RightsOf(host::accounts::SidOf(*account), rights);
    return rights;
}

// Enters page 4 for PostgreSQL with free ports and the account fields filled.
void EnterWithAccount(Wizard& wizard, HeldPorts& held, const std::string& name,
                      const std::string& password, const std::string& confirmation) {
    ASSERT_EQ(host::accounts::Add(kServiceAccount, kServicePassword), 0);
    const int run = held.FreeRun(2);
    EnterWithPorts(wizard, 2, Port(run), Port(run + 1));
    wizard.SetText(kName, name);
    wizard.SetText(kPassword, password);
    wizard.SetText(kConfirmation, confirmation);
}

// The account's rules, and its verification.
struct AccountCase {
    const char* name;
    std::string account;
    const char* password;
    const char* confirmation;
    const char* message;
    int focus;
};

const AccountCase kAccountCases[] = {
    {"NameEmpty", "", "Secret", "Secret", "The administrator account must be specified", kName},
    {"MismatchInLetterCaseOnly", "postgres", "Secret", "secret",
     "Password mismatch. Check your typing", kPassword},
    {"ConfirmationEmpty", "postgres", "Secret", "", "Password mismatch. Check your typing",
     kPassword},
    {"WrongPassword", "postgres", "pg-secret1", "pg-secret1",
     "Given user name or password is incorrect. Please check your typing.", kName},
    {"UnknownUser", "nobody-here", kServicePassword, kServicePassword,
     "Given user name or password is incorrect. Please check your typing.", kName},
    {"PrefixOnly", ".\\", kServicePassword, kServicePassword,
     "Given user name or password is incorrect. Please check your typing.", kName},
    // No Windows account has a name that leaves no room for the prefix.
    {"NameTooLongForThePrefix", std::string(258, 'a'), "Secret", "Secret",
     "Given user name or password is incorrect. Please check your typing.", kName},
};

void PrintTo(const AccountCase& c, std::ostream* out) {
    *out << c.name;
}

class AccountRule : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountRule, RefusesTheAccountAfterThePostgreSqlValues) {
    const AccountCase& c = GetParam();
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    EnterWithAccount(wizard, held, c.account, c.password, c.confirmation);
    EXPECT_EQ(wizard.Next(), 1);
    ExpectRefusal(wizard, c.message, c.focus);
    auto& host = wizard.Host();
    EXPECT_EQ(host.numbers["<SQLServerPort>"], 5432);
    EXPECT_EQ(host.texts["<DatabaseJDBCURL>"], "jdbc:postgresql://127.0.0.1:5432/vornat");
    EXPECT_EQ(host.texts["<DatabaseDriver>"], "org.postgresql.Driver");
    EXPECT_FALSE(Called(host.calls, "SetTextVariable <AdminName>"));
    EXPECT_FALSE(Called(host.calls, "SetTextVariable <AdminPassword>"));
    EXPECT_TRUE(RightsOf(kServiceAccount).empty());
}

INSTANTIATE_TEST_SUITE_P(Page4, AccountRule, ::testing::ValuesIn(kAccountCases),
                         installertest::RowName());

// A right password makes the account the services' one, a local account in any case.
class AccountAccepted : public ::testing::TestWithParam<const char*> {};

TEST_P(AccountAccepted, IsStoredWithItsPrefixAndGrantedTheServiceLogonRight) {
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    EnterWithAccount(wizard, held, GetParam(), kServicePassword, kServicePassword);
    EXPECT_EQ(wizard.Next(), 0);
    EXPECT_TRUE(wizard.Boxes().empty()) << wizard.OnlyBoxText();
    auto& host = wizard.Host();
    EXPECT_EQ(host.texts["<AdminName>"], ".\\postgres");
    EXPECT_EQ(host.texts["<AdminPassword>"], kServicePassword);
    EXPECT_EQ(RightsOf(kServiceAccount), std::vector<std::string>{"SeServiceLogonRight"});
    EXPECT_FALSE(wizard.Visible(kBusy));
}

INSTANTIATE_TEST_SUITE_P(Page4, AccountAccepted, ::testing::Values("postgres", ".\\postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? "Typed" : "TypedWithThePrefix";
                         });

TEST(DatabaseChoice, AnUnknownValueTakesThePostgreSqlRoad) {
    Wizard wizard(Family::Nt, kOwnNetwork);
    HeldPorts held;
    const int run = held.FreeRun(2);
    EnterWithPorts(wizard, 3, Port(run), Port(run + 1));
    EXPECT_EQ(wizard.Next(), 1);
    ExpectRefusal(wizard, "The administrator account must be specified", kName);
    EXPECT_EQ(wizard.Host().numbers["<Database>"], 0);
    EXPECT_EQ(wizard.Host().numbers["<SQLServerPort>"], 5432);
}

} // namespace
