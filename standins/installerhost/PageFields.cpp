// The setup host's own part of each wizard page: fields filled on entry and kept on Next.
#include "PageFields.h"

#include "SetupIds.h"
#include "Variables.h"

#include <cstdlib>
#include <string>

namespace setup {
namespace {

// Moves values between the setup variables and the controls of the wizard page on show. FillPage
// writes the variables into the controls when a page is entered, and StorePage reads the fields
// back on Next through ControlText. The variables are the only state that passes from page to
// page, so the summary on page 8 shows what pages 4, 5 and 7 have stored before it. Pages are
// counted from 1, the titles from 0.
const char* const titles[kPageCount] = {
    "Welcome",      "Licence Agreement", "Installation Type",  "Database and Ports",
    "Java Runtime", "E-mail Settings",   "Destination Folder", "Ready to Install",
    "Preparing",    "Preparing",         "Installing",         "Completed"};

const char licence[] =
    "Vornat licence agreement\r\n\r\nThis software is provided as it is, without any warranty. "
    "You may install it on the computers of your organisation.";

void SetNumberField(HWND window, int id, const std::string& variable) {
    SetDlgItemTextA(window, id, TextVariable(variable).c_str());
}

void StoreNumberField(HWND window, int id, const std::string& variable) {
    // An empty field or one without leading digits is stored as 0, as atol reports no errors.
    SetNumberVariable(variable, std::atol(ControlText(window, id, 20).c_str()));
}

std::string Summary() {
    // Only the value 2 is shown as PostgreSQL; any other value, 0 included, is shown as MySQL.
    const LONG database = NumberVariable("<Database>");
    return "Destination folder: " + ExpandReferences("<InstallDir>") +
           "\r\nDatabase server: " + (database == 2 ? "PostgreSQL" : "MySQL") +
           "\r\nHTTPS port of the console: " + TextVariable("<HttpsPort>") +
           "\r\nJava runtime: " + ExpandReferences("<JREHome>");
}

} // namespace

const char* PageTitle(int page) {
    return page >= 1 && page <= kPageCount ? titles[page - 1] : "?";
}

std::string ControlText(HWND window, int id, int limit) {
    // The extra character is room for the terminating null that GetDlgItemTextA writes: a limit of
    // 20 needs 21. The returned length then cuts the string to the real text, and longer text is
    // truncated.
    std::string text(static_cast<size_t>(limit) + 1, '\0');
    text.resize(GetDlgItemTextA(window, id, &text[0], limit + 1));
    return text;
}

bool IsPasswordField(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    // The style bit has this meaning for edit controls only; other control classes use the same
    // bit for styles of their own.
    return control && (GetWindowLongA(control, GWL_STYLE) & ES_PASSWORD);
}

void FillPage(HWND window, int page) {
    SetWindowTextA(window, (std::string("Vornat Setup - ") + PageTitle(page)).c_str());
    // Back works on pages 2 to 10. From the copy page on there is no way back.
    EnableWindow(GetDlgItem(window, IDC_BACK), page > 1 && page < kCopyPage);
    switch (page) {
    case 2:
        SetDlgItemTextA(window, IDC_SUMMARY, licence);
        break;
    case kDatabasePage:
        SetNumberField(window, IDC_HTTP_PORT, "<HttpPort>");
        SetNumberField(window, IDC_HTTPS_PORT, "<HttpsPort>");
        break;
    case 5:
        SetDlgItemTextA(window, IDC_JRE_HOME, TextVariable("<JREHome>").c_str());
        break;
    case 6:
        // The mail page reuses control numbers of the database page (70 and 71 are the ports
        // there), so an identifier means something only together with its page.
        CheckDlgButton(window, IDC_SEND_MAIL, NumberVariable("<UseEmail>") ? BST_CHECKED : 0);
        SetDlgItemTextA(window, IDC_SMTP_SERVER, TextVariable("<SMTPServer>").c_str());
        SetDlgItemTextA(window, IDC_EMAIL_ADDRESS, TextVariable("<EmailAddress>").c_str());
        break;
    case kDestinationPage:
        SetDlgItemTextA(window, IDC_DESTINATION, TextVariable("<InstallDir>").c_str());
        break;
    case 8:
        SetDlgItemTextA(window, IDC_SUMMARY, Summary().c_str());
        break;
    case kCopyPage:
        // With Back already disabled above, the copy page starts with none of its three navigation
        // buttons usable.
        EnableWindow(GetDlgItem(window, IDC_NEXT), FALSE);
        EnableWindow(GetDlgItem(window, IDC_CANCEL), FALSE);
        break;
    case kFinishPage:
        SetDlgItemTextA(window, IDC_PAGE_TEXT,
                        ("Vornat has been installed in " + ExpandReferences("<InstallDir>") +
                         ". Click Finish to leave the setup.")
                            .c_str());
        CheckDlgButton(window, IDC_OPEN_CONSOLE, BST_CHECKED);
        break;
    }
}

// Pages without a case store nothing here, the mail page among them, although FillPage fills its
// fields.
void StorePage(HWND window, int page) {
    switch (page) {
    case kDatabasePage:
        // The library checks the ports but leaves keeping them to the host.
        StoreNumberField(window, IDC_HTTP_PORT, "<HttpPort>");
        StoreNumberField(window, IDC_HTTPS_PORT, "<HttpsPort>");
        break;
    case 5:
        SetTextVariable("<JREHome>", ControlText(window, IDC_JRE_HOME));
        break;
    case kDestinationPage:
        SetTextVariable("<InstallDir>", ControlText(window, IDC_DESTINATION));
        break;
    }
}

void ShowCopyStatus(HWND window, const std::string& text) {
    SetDlgItemTextA(window, IDC_COPY_STATUS, text.c_str());
    // Paints what is pending now instead of waiting for the message loop to run again.
    UpdateWindow(window);
}

} // namespace setup
