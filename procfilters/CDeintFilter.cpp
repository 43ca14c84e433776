#include "CDeintFilter.h"

#include "common/HResult.h"
#include "picture/Deint.h"

CDeintFilter::CDeintFilter(IUnknown* outer, HRESULT* phr)
    : CProcessingFilter("Tamsel Deint", outer, CLSID_Deint)
{
    Ignore(phr);
}

STDMETHODIMP CDeintFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IDeintCtrl) return GetInterface(static_cast<IDeintCtrl*>(this), ppv);
    return CProcessingFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDeintFilter::SetMode(int mode)
{
    RETURN_HR_IF(E_INVALIDARG, mode < DeintMode_Fields || mode > DeintMode_InverseTelecine);
    m_Mode = mode;
    return S_OK;
}

STDMETHODIMP CDeintFilter::GetMode(int* mode)
{
    RETURN_HR_IF(E_POINTER, !mode);
    *mode = m_Mode;
    return S_OK;
}

int CDeintFilter::RateFactor() const
{
    return m_Mode == DeintMode_Fields ? 2 : 1;
}

void CDeintFilter::ResetHistory()
{
    m_Ivtc.Reset();
}

HRESULT CDeintFilter::ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t)
{
    const int mode = m_Mode;
    if (mode != m_ActiveMode) {
        m_Ivtc.Reset();
        m_ActiveMode = mode;
    }
    switch (mode) {
    case DeintMode_CrtLook:
        return DeliverFrame(
            t.known, t.start, t.start + t.duration,
            [&](picture::FrameOut dst, picture::FrameGeometry fit) { picture::CrtBlend(src, dst, fit); });
    case DeintMode_InverseTelecine:
        return InverseTelecine(src, g, t);
    default:
        return Fields(src, t);
    }
}

// Both fields, top first, each half a frame long.
HRESULT CDeintFilter::Fields(picture::FrameIn src, const Timing& t)
{
    const REFERENCE_TIME mid = t.start + t.duration / 2;
    const HRESULT hr = DeliverFrame(
        t.known, t.start, mid,
        [&](picture::FrameOut dst, picture::FrameGeometry fit) { picture::SplitField(src, dst, fit, 0); });
    if (hr != S_OK) return hr;  // S_FALSE: downstream flushes, so the second field goes nowhere
    return DeliverFrame(
        t.known, mid, t.start + t.duration,
        [&](picture::FrameOut dst, picture::FrameGeometry fit) { picture::SplitField(src, dst, fit, 1); });
}

HRESULT CDeintFilter::InverseTelecine(picture::FrameIn src, picture::FrameGeometry g, const Timing& t)
{
    const auto decision = m_Ivtc.Analyze(src, g, t.start, t.duration);
    HRESULT hr = S_OK;
    for (int i = 0; i < decision.count && hr == S_OK; ++i) {
        const auto& out = decision.out[i];
        hr = DeliverFrame(
            t.known, out.start, out.stop,
            [&](picture::FrameOut dst, picture::FrameGeometry fit) { m_Ivtc.Render(out, src, dst, fit); });
    }
    m_Ivtc.Advance(src, g);
    return hr;
}
