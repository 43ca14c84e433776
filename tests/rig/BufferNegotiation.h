// What IAMBufferNegotiation keeps for a capture pin (the board's or an audio
// device's): the application's suggestion, taken only before the pin connects,
// and what the allocator granted, reported only while connected. The pin guards
// it with its filter lock.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

class BufferNegotiation {
public:
    HRESULT Suggest(const ALLOCATOR_PROPERTIES* props, bool connected)
    {
        if (!props) return E_POINTER;
        if (connected) return VFW_E_ALREADY_CONNECTED;
        suggested_ = *props;
        return S_OK;
    }
    HRESULT Granted(ALLOCATOR_PROPERTIES* props, bool connected) const
    {
        if (!props) return E_POINTER;
        if (!connected) return VFW_E_NOT_CONNECTED;
        *props = granted_;
        return S_OK;
    }
    // A negative member: the pin's own default.
    const ALLOCATOR_PROPERTIES& Suggested() const { return suggested_; }
    void SetGranted(const ALLOCATOR_PROPERTIES& props) { granted_ = props; }

private:
    ALLOCATOR_PROPERTIES suggested_{-1, -1, -1, -1};
    ALLOCATOR_PROPERTIES granted_{};
};
