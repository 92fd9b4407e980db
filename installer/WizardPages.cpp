// Which page gets a message, and the small control operations the pages share.
#include "WizardPages.h"

#include "DatabasePage.h"
#include "DestinationPage.h"
#include "FinishPage.h"
#include "MailPage.h"
#include "PassThroughPages.h"

LONG DispatchPageMessage(HWND page, UINT message, WPARAM wParam, LONG pageNumber) {
    if (message != WM_INITDIALOG && message != WM_COMMAND)
        return 0;
    const bool entering = message == WM_INITDIALOG;
    switch (pageNumber) {
    case 4:
        return entering ? EnterDatabasePage(page) : DatabasePageCommand(page, wParam);
    case 6:
        return entering ? EnterMailPage(page) : MailPageCommand(page, wParam);
    case 7:
        return entering ? 0 : DestinationPageCommand(page, wParam);
    case 9:
    case 10:
        return entering ? EnterPassThroughPage(page, pageNumber) : 0;
    case 12:
        return entering ? EnterFinishPage(page) : FinishPageCommand(page, wParam);
    default:
        return 0;
    }
}

void ShowControl(HWND page, int id, bool show) {
    ShowWindow(GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE);
}

void EnableControl(HWND page, int id, bool enable) {
    EnableWindow(GetDlgItem(page, id), enable ? TRUE : FALSE);
}

void ReadControlText(HWND page, int id, char* text, int capacity) {
    text[0] = '\0';
    GetDlgItemTextA(page, id, text, capacity);
}
