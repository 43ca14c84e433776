#include "recording/CKeepAwake.h"

ExecutionStateSetter SetExecutionState = SetThreadExecutionState;

CKeepAwake::~CKeepAwake()
{
    if (Holding) Release();
}

// Each call sets the state again; the system keeps no count of them.
void CKeepAwake::Hold()
{
    // Away mode lets a machine whose user chose sleep stay at work with its
    // screen and sound off, as a recorder needs; systems without it refuse the
    // whole request, so ask again without it.
    if (!SetExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED))
        (void)SetExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    Holding = true;
}

void CKeepAwake::Release()
{
    (void)SetExecutionState(ES_CONTINUOUS);
    Holding = false;
}
