// Ids of the window tests' dialogs.
#define IDD_PROGRESS 106
#define IDD_FORM 107
#define IDB_PICTURE 110
#define IDC_PICTURE 1001
#define IDC_EXPLANATION 1015
#define IDC_PANEL 1022
#define IDC_HEADING 1025
#define IDC_LOG 1031
#define IDC_LOG_LABEL 1032
#define IDC_CHOICE 59
#define IDC_MAIL 58
#define IDC_SERVER 70
#define IDC_A 80
#define IDC_B 81
#define IDC_C 82
