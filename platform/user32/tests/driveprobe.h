// Ids of the driven program's dialog (driveprobe.rc).
#define IDD_DRIVEN 120
#define IDC_NAME 70
#define IDC_PORT 71
#define IDC_NOTES 72
#define IDC_SHOWN 73
#define IDC_MAIL 58
#define IDC_TRI 60
#define IDC_MANUAL 61
#define IDC_A 80
#define IDC_B 81
#define IDC_CHOICE 59
#define IDC_LIST 90
#define IDC_QUIET 91
#define IDC_ASK 100
#define IDC_OFF 101
#define IDC_HIDDEN 102
