#include "recording/CRecRsrv.h"
#include "settings/CMenu.h"

int TunedChannel = 1;

namespace {
CRecRsrv* instance = nullptr;
}

CRecRsrv::CRecRsrv(HWND hwnd) : hWnd(hwnd), pMenu(CMenu::Instance()) {}

CRecRsrv::~CRecRsrv() = default;

CRecRsrv* CRecRsrv::Create(HWND hwnd)
{
    // Function-local static: registered for destruction after CMenu, so it is
    // destroyed first at exit.
    static CRecRsrv list(hwnd);
    instance = &list;
    return instance;
}

CRecRsrv* CRecRsrv::Instance()
{
    return instance;
}

// Reservations come with the reservation feature.
void CRecRsrv::NewRsrv() {}

void CRecRsrv::CancelRsrv(int) {}

void CRecRsrv::EndActive()
{
    RsrvEna = true;
}

bool CRecRsrv::CheckRsrv(int*)
{
    return false;
}
