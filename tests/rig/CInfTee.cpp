#include "CInfTee.h"
#include "CTeeInput.h"
#include "CInfTeeOutput.h"
#include "StandInIds.h"

#include <new>
#include <string>

CUnknown* CInfTee::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* f = new (std::nothrow) CInfTee(hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CInfTee::CInfTee(HRESULT* phr)
    : CBaseFilter("Infinite Pin Tee", nullptr, standins::InfTeeClsid),
      m_pInput(std::make_unique<CTeeInput>("Infinite Pin Tee input", this, this, phr))
{
    m_Outputs.push_back(std::make_unique<CInfTeeOutput>(this, phr, L"Output1"));
}

CInfTee::~CInfTee() = default;

int CInfTee::GetPinCount()
{
    AutoLock lock(m_OutputsLock);
    return 1 + static_cast<int>(m_Outputs.size());
}

CBasePin* CInfTee::GetPin(int index)
{
    if (index == 0) return m_pInput.get();
    AutoLock lock(m_OutputsLock);
    return index > 0 && index <= static_cast<int>(m_Outputs.size()) ? m_Outputs[index - 1].get() : nullptr;
}

void CInfTee::OutputConnected()
{
    AutoLock lock(m_OutputsLock);
    for (const auto& out : m_Outputs)
        if (!out->IsConnected()) return;
    HRESULT hr = S_OK;
    std::wstring name = L"Output" + std::to_wstring(m_Outputs.size() + 1);
    auto* pin = new (std::nothrow) CInfTeeOutput(this, &hr, name.c_str());
    if (!pin) return;
    m_Outputs.emplace_back(pin);
    IncrementPinVersion();
}

template <class F>
HRESULT CInfTee::ForEachConnected(F f)
{
    // Copy the connected outputs, then call out without the lock: a renderer may
    // hold a delivery while paused, and the graph's thread must still see the pins.
    // Outputs live as long as the filter, so the pointers stay valid.
    CInfTeeOutput* connected[64];
    int count = 0;
    {
        AutoLock lock(m_OutputsLock);
        for (const auto& out : m_Outputs)
            if (out->IsConnected() && count < 64) connected[count++] = out.get();
    }
    HRESULT result = S_OK;
    for (int i = 0; i < count; ++i) {
        // One branch refusing (a renderer flushing, a stopped mux) must not starve the rest.
        HRESULT hr = f(connected[i]);
        if (FAILED(hr) && result == S_OK) result = hr;
    }
    return result;
}

HRESULT CInfTee::DeliverToAll(IMediaSample* sample)
{
    // Upstream keeps streaming whatever one branch answered.
    (void)ForEachConnected([&](CInfTeeOutput* out) { return out->DeliverCopy(sample); });
    return S_OK;
}

HRESULT CInfTee::EndOfStreamAll()
{
    return ForEachConnected([](CInfTeeOutput* out) { return out->DeliverEndOfStream(); });
}

HRESULT CInfTee::BeginFlushAll()
{
    return ForEachConnected([](CInfTeeOutput* out) { return out->DeliverBeginFlush(); });
}

HRESULT CInfTee::EndFlushAll()
{
    return ForEachConnected([](CInfTeeOutput* out) { return out->DeliverEndFlush(); });
}

HRESULT CInfTee::NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return ForEachConnected([&](CInfTeeOutput* out) { return out->DeliverNewSegment(start, stop, rate); });
}
