// The reservation list: timed recordings carried out by timer 1.
#pragma once
#include <windows.h>

class CMenu;

extern int TunedChannel;   // the channel last chosen; default channel of the dialog

class CRecRsrv {
public:
    // The one list, made on the main window's first message.
    static CRecRsrv* Create(HWND hwnd);
    static CRecRsrv* Instance();
    virtual ~CRecRsrv();

    void NewRsrv();
    void CancelRsrv(int id);
    void EndActive();
    // True when a reservation starts or ends now; channel is set for a start.
    bool CheckRsrv(int* channel);

    HWND hWnd;
    bool RsrvEna = true;
    CMenu* pMenu;

private:
    explicit CRecRsrv(HWND hwnd);
};
