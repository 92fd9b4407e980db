// Resource and control identifiers of the setup host's wizard pages (Setup.rc).
#pragma once

// Page N of the wizard is dialog IDD_PAGE_BASE + N.
#define IDD_PAGE_BASE 100
#define IDD_PAGE_WELCOME 101
#define IDD_PAGE_LICENCE 102
#define IDD_PAGE_EDITION 103
#define IDD_PAGE_DATABASE 104
#define IDD_PAGE_JAVA 105
#define IDD_PAGE_MAIL 106
#define IDD_PAGE_DESTINATION 107
#define IDD_PAGE_READY 108
#define IDD_PAGE_PASS_FORWARD 109
#define IDD_PAGE_PASS_BACK 110
#define IDD_PAGE_COPYING 111
#define IDD_PAGE_FINISH 112

// The navigation buttons every page holds: Next (Finish on the last page), Cancel, Back.
#define IDC_NEXT 1
#define IDC_CANCEL 2
#define IDC_BACK 3

// Controls the installation library relies on.
#define IDC_DESTINATION 10
#define IDC_PAGE_TEXT 12
#define IDC_OPEN_CONSOLE 55
#define IDC_SERVER_LOG 57
#define IDC_DATABASE_LABEL 58
#define IDC_SEND_MAIL 58
#define IDC_DATABASE_LIST 59
#define IDC_ACCOUNT_GROUP 60
#define IDC_ACCOUNT_NAME_LABEL 61
#define IDC_PASSWORD_LABEL 62
#define IDC_ACCOUNT_NAME 63
#define IDC_PASSWORD 64
#define IDC_PASSWORD_CONFIRMATION 65
#define IDC_CONFIRMATION_LABEL 66
#define IDC_BUSY_NOTICE 67
#define IDC_HTTP_PORT 70
#define IDC_SMTP_SERVER 70
#define IDC_HTTPS_PORT 71
#define IDC_EMAIL_ADDRESS 71

// The host's own controls.
#define IDC_SUMMARY 80
#define IDC_JRE_HOME 81
#define IDC_COPY_STATUS 82
