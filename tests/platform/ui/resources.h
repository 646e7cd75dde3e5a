#pragma once
// Ids shared by the test resource script and the tests.
#define IDD_UNITS 140
#define IDC_UNIT_LIST 1021
#define IDC_START 1017
#define IDC_NAME 1030
#define IDR_MAIN_MENU 128
#define IDR_MAIN_ACCEL 131
#define ID_SCAN 32771
#define ID_EXIT 32772
#define ID_PREFS 32773
#define ID_ABOUT 16
#define IDB_TOOLS 1004
#define IDI_TWO_SIZES 1005
#define IDC_CROSS_CURSOR 1006
