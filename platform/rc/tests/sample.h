// Ids of the sample resource script.
#define IDD_SAMPLE 200
#define IDD_SAMPLEEX 201
#define IDB_SAMPLE 210
#define IDI_SAMPLE 220
#define IDC_NAME 101
#define IDC_LIST 102
#define IDC_CHECK 103
#define IDC_PICTURE 104
#define IDS_HELLO 33
#define IDS_OTHER 47
int NotARcLine(void); /* a header's C text is skipped */
