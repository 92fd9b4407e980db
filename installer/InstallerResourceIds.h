// Resource and control ids of the installation's progress window (dialog 106); the resource
// script uses the same numbers.
#pragma once

#define IDD_INSTALL_PROGRESS 106
#define IDB_INSTALL_PICTURE 111
#define IDB_INSTALL_HORIZONTAL_RULE 112
#define IDB_INSTALL_VERTICAL_RULE 114
#define IDB_INSTALL_FOOTER 115

#define IDC_INSTALL_PICTURE 1001
#define IDC_INSTALL_FOOTER 1002
#define IDC_INSTALL_STATUS 1015
#define IDC_INSTALL_PANEL 1022
#define IDC_INSTALL_TOP_BAND 1023
#define IDC_INSTALL_HEADING 1025
#define IDC_INSTALL_TITLE 1031
