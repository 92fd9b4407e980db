// Page 6: the e-mail settings, with the user's mail account as their default.
#include "MailPage.h"

#include "HostVariables.h"
#include "InstallerSettings.h"
#include "WizardPages.h"

namespace {

const int useEmailBox = 58;
const int smtpServerField = 70;
const int emailAddressField = 71;
const int fieldCapacity = 256; // 255 characters and the terminator

const char mailAccountsKey[] = "SOFTWARE\\Microsoft\\Internet Account Manager\\Accounts";
const int registryTextCapacity = 260;

// A text value of the key; false when it cannot be read or is empty. A value stored without
// its terminator is ended where the buffer ends.
bool ReadAccountText(HKEY key, const char* name, char* text) {
    DWORD size = registryTextCapacity;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS)
        return false;
    text[size < static_cast<DWORD>(registryTextCapacity) ? size : registryTextCapacity - 1] = '\0';
    return text[0] != '\0';
}

// True when the account holds both a server and an address; they are then the page's values.
bool TakeAccountValues(HKEY accounts, const char* name) {
    HKEY account;
    if (RegOpenKeyExA(accounts, name, 0, KEY_READ, &account) != ERROR_SUCCESS)
        return false;
    char server[registryTextCapacity];
    char address[registryTextCapacity];
    const bool complete = ReadAccountText(account, "SMTP Server", server) &&
                          ReadAccountText(account, "SMTP Email Address", address);
    if (complete) {
        SetTextVariable("<SMTPServer>", server);
        SetTextVariable("<EmailAddress>", address);
    }
    RegCloseKey(account);
    return complete;
}

// The first of the user's mail accounts that names both, while the user has typed neither.
void OfferMailAccount() {
    const char* server = GetTextVariable("<SMTPServer>");
    const char* address = GetTextVariable("<EmailAddress>");
    if (lstrcmpA(server, placeholderSmtpServer) != 0 ||
        lstrcmpA(address, placeholderEmailAddress) != 0)
        return;
    HKEY accounts;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, mailAccountsKey, 0, KEY_READ, &accounts) != ERROR_SUCCESS)
        return;
    char name[registryTextCapacity];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(accounts, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            TakeAccountValues(accounts, name))
            break;
    }
    RegCloseKey(accounts);
}

void EnableFields(HWND page, bool enable) {
    EnableControl(page, smtpServerField, enable);
    EnableControl(page, emailAddressField, enable);
}

LONG Refuse(HWND page, const char* text) {
    MessageBoxA(page, text, "Vornat", MB_ICONWARNING | MB_OK);
    return 1;
}

// The fields go to the variables on every button of the host, so that Back keeps them too.
LONG KeepFields(HWND page, WORD command) {
    const bool useEmail = IsDlgButtonChecked(page, useEmailBox) == BST_CHECKED;
    char server[fieldCapacity];
    char address[fieldCapacity];
    ReadControlText(page, smtpServerField, server, sizeof server);
    ReadControlText(page, emailAddressField, address, sizeof address);
    SetNumberVariable("<UseEmail>", useEmail ? 1 : 0);
    SetTextVariable("<SMTPServer>", server);
    SetTextVariable("<EmailAddress>", address);
    SetTextVariable("<SMTPServerFinal>", useEmail ? server : "");
    SetTextVariable("<EmailAddressFinal>", useEmail ? address : "");
    if (command != nextCommand || !useEmail)
        return 0;
    if (server[0] == '\0' || lstrcmpA(server, placeholderSmtpServer) == 0)
        return Refuse(page, "Please specify a valid SMTP server or deselect the email sending "
                            "checkbox");
    if (address[0] == '\0' || lstrcmpA(address, placeholderEmailAddress) == 0)
        return Refuse(page, "Please specify a valid email address or deselect the email sending "
                            "checkbox");
    return 0;
}

} // namespace

LONG EnterMailPage(HWND page) {
    OfferMailAccount();
    const LONG useEmail = GetNumberVariable("<UseEmail>");
    CheckDlgButton(page, useEmailBox, useEmail != 0 ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(page, smtpServerField, GetTextVariable("<SMTPServer>"));
    SetDlgItemTextA(page, emailAddressField, GetTextVariable("<EmailAddress>"));
    if (useEmail == 0)
        EnableFields(page, false);
    return 0;
}

LONG MailPageCommand(HWND page, WPARAM wParam) {
    if (LOWORD(wParam) == useEmailBox) {
        EnableFields(page, SendDlgItemMessageA(page, useEmailBox, BM_GETCHECK, 0, 0) == 1);
        return 0;
    }
    if (HIWORD(wParam) == 0)
        return KeepFields(page, LOWORD(wParam));
    return 0;
}
