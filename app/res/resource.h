// Item identifiers of the program's dialogs, shared by the resource script and
// the code. Only #define lines: the resource compiler reads this file too.
#pragma once

// "JPG_Q": a button's identifier is the JPEG quality it stands for.
#define IDC_JPGQ_LOW 20
#define IDC_JPGQ_MEDIUM 50
#define IDC_JPGQ_HIGH 80

// "REC_RSRV": the combo boxes of the start row (year to channel) and of the
// end row (year to minute). Add is IDOK, cancel IDCANCEL.
#define IDC_RSRV_START_YEAR 1000
#define IDC_RSRV_START_MONTH 2000
#define IDC_RSRV_START_DAY 3000
#define IDC_RSRV_START_HOUR 4000
#define IDC_RSRV_START_MINUTE 5000
#define IDC_RSRV_CHANNEL 6000
#define IDC_RSRV_END_YEAR 7000
#define IDC_RSRV_END_MONTH 8000
#define IDC_RSRV_END_DAY 9000
#define IDC_RSRV_END_HOUR 10000
#define IDC_RSRV_END_MINUTE 11000
