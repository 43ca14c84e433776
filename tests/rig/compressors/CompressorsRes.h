// Resource identifiers of Compressors.dll and MjpegCodec.dll.
#pragma once
#define IDD_MJPEG_PAGE 101
#define IDD_CODEC_CONFIG 102
#define IDC_QUALITY 1001
#define IDC_QUALITY_LABEL 1002
