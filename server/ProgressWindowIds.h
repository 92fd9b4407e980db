// Control ids of the startup window (dialog 106); the resource script uses the same numbers.
#pragma once

#define IDD_PROGRESS 106
#define IDB_PROGRESS_PICTURE 110
#define IDC_PROGRESS_PICTURE 1001
#define IDC_PROGRESS_EXPLANATION 1015
#define IDC_PROGRESS_PANEL 1022
#define IDC_PROGRESS_HEADING 1025
#define IDC_PROGRESS_LOG 1031
#define IDC_PROGRESS_LOG_LABEL 1032
