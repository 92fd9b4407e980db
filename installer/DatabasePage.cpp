// Page 4: the database choice, the HTTP and HTTPS ports, the internal ports' free-port search
// and the PostgreSQL service account.
#include "DatabasePage.h"

#include "CText.h"
#include "HostVariables.h"
#include "InstallerSettings.h"
#include "InstallerState.h"
#include "MessagePump.h"
#include "PortProbe.h"
#include "ServiceAccount.h"
#include "WizardPages.h"

namespace {

const int otherDatabaseControl = 58; // hidden together with the list off the NT family
const int databaseList = 59;
const int accountNameField = 63;
const int passwordField = 64;
const int confirmationField = 65;
const int busyNotice = 67;
const int httpField = 70;
const int httpsField = 71;

// The service-account group, in the order it is shown and hidden.
const int accountGroup[] = {60, 61, 62, 66, accountNameField, passwordField, confirmationField};

const char pageCaption[] = "Vornat installation";
const int portTextCapacity = 20; // 19 characters and the terminator
const int accountTextCapacity = 260;

const LONG postgreSqlEntry = 1; // the list's entries: 0 MySQL, 1 PostgreSQL

const char* const internalPortVariables[] = {"<RMIServerPort>", "<WebservicePort>",
                                             "<RMIObjectPort>", "<AJPPort>"};

// One database server's fixed values.
struct DatabaseServer {
    LONG port;
    const char* jdbcUrl;
    const char* driver;
    const char* portTakenText; // the download site's address and a full stop follow it
};

const DatabaseServer mySql = {
    3306, "jdbc:mysql://127.0.0.1:3306/vornat", "org.gjt.mm.mysql.Driver",
    "MySQL port is already reserved. This installation cannot cope with an existing MySQL "
    "installation. Please either select the PostgreSQL installation or get the Java installer "
    "(titled \"Linux/Unix installer\"), which is able to connect to an existing database "
    "server, from "};
const DatabaseServer postgreSql = {
    5432, "jdbc:postgresql://127.0.0.1:5432/vornat", "org.postgresql.Driver",
    "PostgreSQL port is already reserved. This installation cannot cope with an existing "
    "PostgreSQL installation. Please either select the MySQL installation or get the Java "
    "installer (titled \"Linux/Unix installer\"), which is able to connect to an existing "
    "database server, from "};

LONG Refuse(HWND page, const char* text, int focus) {
    MessageBoxA(page, text, pageCaption, MB_ICONERROR | MB_OK);
    SetFocus(GetDlgItem(page, focus));
    return 1;
}

void ShowAccountGroup(HWND page, bool show) {
    for (int control : accountGroup)
        ShowControl(page, control, show);
}

LONG SelectedDatabaseEntry(HWND page) {
    return static_cast<LONG>(SendDlgItemMessageA(page, databaseList, CB_GETCURSEL, 0, 0));
}

// The C library's atoi, saturating where the number does not fit as Windows' does, so that a
// long row of digits gives a number whose text differs from it.
LONG TextToNumber(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    LONGLONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 0x80000000LL)
            value = 0x80000000LL;
    }
    if (negative)
        return static_cast<LONG>(-value);
    return value > 0x7FFFFFFFLL ? 0x7FFFFFFF : static_cast<LONG>(value);
}

// An integer is a text that comes back unchanged from its number: no leading zero, plus sign,
// blank or anything after the digits.
bool IsIntegerText(const char* text) {
    char again[16];
    wsprintfA(again, "%d", TextToNumber(text));
    return lstrcmpA(again, text) == 0;
}

struct PortField {
    int control;
    const char* notGiven;
    const char* notInteger;
    const char* tooLarge;
    char text[portTextCapacity];
};

// Every field is tested for one rule before the next rule is tested.
bool CheckPortFields(HWND page, PortField* fields, int count) {
    for (int rule = 0; rule < 3; ++rule) {
        for (int i = 0; i < count; ++i) {
            const PortField& field = fields[i];
            const char* problem = nullptr;
            if (rule == 0 && field.text[0] == '\0')
                problem = field.notGiven;
            else if (rule == 1 && !IsIntegerText(field.text))
                problem = field.notInteger;
            else if (rule == 2 && TextToNumber(field.text) > 65535)
                problem = field.tooLarge;
            if (problem) {
                Refuse(page, problem, field.control);
                return false;
            }
        }
    }
    return true;
}

// A taken port is refused with the first free port above it as the suggestion.
bool RefuseTakenPort(HWND page, const PortField& field, const char* format) {
    const LONG port = TextToNumber(field.text);
    if (!IsPortInUse(port))
        return false;
    LONG suggestion = port + 1;
    while (IsPortInUse(suggestion))
        ++suggestion;
    CText message;
    FormatText(&message, format, suggestion);
    ShowControl(page, busyNotice, false);
    Refuse(page, message.CStr(), field.control);
    return true;
}

// Each internal port moves up from the host's value to the first port the probe finds free.
void MoveInternalPortsToFreeOnes() {
    for (const char* variable : internalPortVariables) {
        LONG port = TextToNumber(GetTextVariable(variable));
        while (IsPortInUse(port))
            ++port;
        char text[16];
        wsprintfA(text, "%d", port);
        SetTextVariable(variable, text);
    }
}

// The database's port, kept also when it is refused; false when something already holds it.
bool SettleDatabase(HWND page, const DatabaseServer& server) {
    SetNumberVariable("<SQLServerPort>", server.port);
    installerState.databasePort = static_cast<DWORD>(server.port);
    if (IsPortInUse(server.port)) {
        ShowControl(page, busyNotice, false);
        CText message(server.portTakenText);
        message.Append(downloadSiteAddress).AppendChar('.');
        Refuse(page, message.CStr(), databaseList);
        return false;
    }
    ShowControl(page, busyNotice, false);
    SetTextVariable("<DatabaseJDBCURL>", server.jdbcUrl);
    SetTextVariable("<DatabaseDriver>", server.driver);
    return true;
}

// The account always is a local one: ".\" goes in front unless the user typed it. False when
// the name has no room for the prefix; no Windows account has a name that long.
bool LocalAccountName(const char* name, char* account) {
    if (name[0] == '.' && name[1] == '\\') {
        lstrcpyA(account, name);
        return true;
    }
    if (lstrlenA(name) + 2 >= accountTextCapacity)
        return false;
    lstrcpyA(account, ".\\");
    lstrcatA(account, name);
    return true;
}

LONG AcceptServiceAccount(HWND page) {
    char name[accountTextCapacity];
    char password[accountTextCapacity];
    char confirmation[accountTextCapacity];
    ReadControlText(page, accountNameField, name, sizeof name);
    ReadControlText(page, passwordField, password, sizeof password);
    ReadControlText(page, confirmationField, confirmation, sizeof confirmation);
    if (name[0] == '\0')
        return Refuse(page, "The administrator account must be specified", accountNameField);
    if (lstrcmpA(password, confirmation) != 0)
        return Refuse(page, "Password mismatch. Check your typing", passwordField);
    char account[accountTextCapacity];
    if (!LocalAccountName(name, account) || !VerifyLocalAccount(account + 2, password))
        return Refuse(page, "Given user name or password is incorrect. Please check your typing.",
                      accountNameField);
    GrantServiceLogonRight(account + 2); // the service start reports a missing right
    SetTextVariable("<AdminName>", account);
    SetTextVariable("<AdminPassword>", password);
    return 0;
}

LONG AcceptDatabasePage(HWND page) {
    const LONG database = SelectedDatabaseEntry(page) + 1;
    SetNumberVariable("<Database>", database);
    SetNumberVariable("<IT_Type>", database == 1 ? 2 : 4);
    PortField ports[] = {
        {httpField, "HTTP port must be specified", "HTTP port must be an integer value",
         "HTTP port must be smaller than 65536", ""},
        {httpsField, "HTTPS port must be specified", "HTTPS port must be an integer value",
         "HTTPS port must be smaller than 65536", ""},
    };
    for (PortField& field : ports)
        ReadControlText(page, field.control, field.text, portTextCapacity);
    if (!CheckPortFields(page, ports, 2))
        return 1;
    ShowControl(page, busyNotice, true);
    if (!DispatchWaitingMessages())
        return 0;
    if (RefuseTakenPort(page, ports[0],
                        "Given HTTP port is already in use. Please select another port (e.g. "
                        "%d) or close the program that reserves the port.") ||
        RefuseTakenPort(page, ports[1],
                        "Given HTTPS port is already in use. Please select another port (e.g. "
                        "%d) or close the program that reserves the port."))
        return 1;
    MoveInternalPortsToFreeOnes();
    if (database == 1)
        return SettleDatabase(page, mySql) ? 0 : 1;
    if (!SettleDatabase(page, postgreSql))
        return 1;
    return AcceptServiceAccount(page);
}

} // namespace

LONG EnterDatabasePage(HWND page) {
    ShowControl(page, busyNotice, false);
    SendDlgItemMessageA(page, databaseList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("MySQL"));
    SendDlgItemMessageA(page, databaseList, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>("PostgreSQL"));
    const LONG database = GetNumberVariable("<Database>");
    // A value other than 1 or 2 selects nothing.
    SendDlgItemMessageA(page, databaseList, CB_SETCURSEL, static_cast<WPARAM>(database - 1), 0);
    SetDlgItemTextA(page, accountNameField, GetTextVariable("<AdminName>"));
    SetDlgItemTextA(page, passwordField, GetTextVariable("<AdminPassword>"));
    SetDlgItemTextA(page, confirmationField, GetTextVariable("<AdminPassword>"));
    ShowAccountGroup(page, database == 2 && installerState.ntFamily);
    if (!installerState.ntFamily) {
        // Windows 95/98/Me offers no choice of database.
        ShowControl(page, databaseList, false);
        ShowControl(page, otherDatabaseControl, false);
    }
    return 0;
}

LONG DatabasePageCommand(HWND page, WPARAM wParam) {
    const WORD command = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (command == databaseList && code == CBN_SELCHANGE) {
        ShowAccountGroup(page, SelectedDatabaseEntry(page) == postgreSqlEntry);
        return 0;
    }
    if (command == nextCommand && code != 1)
        return AcceptDatabasePage(page);
    return 0;
}
