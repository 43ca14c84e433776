#include "CSmoothFilter.h"

#include "common/HResult.h"
#include "picture/Smooth.h"

CSmoothFilter::CSmoothFilter(IUnknown* outer, HRESULT* phr)
    : CProcessingFilter("Tamsel Smooth", outer, CLSID_Smooth)
{
    Ignore(phr);
}

STDMETHODIMP CSmoothFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_ISmoothCtrl) return GetInterface(static_cast<ISmoothCtrl*>(this), ppv);
    return CProcessingFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSmoothFilter::SetMode(int flags)
{
    m_Flags = flags & (SmoothFlag_FieldsInUpperHalf | SmoothFlag_PspWindow);
    return S_OK;
}

STDMETHODIMP CSmoothFilter::GetMode(int* flags)
{
    RETURN_HR_IF(E_POINTER, !flags);
    *flags = m_Flags;
    return S_OK;
}

HRESULT CSmoothFilter::ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t)
{
    const int flags = m_Flags;
    return DeliverFrame(t.known, t.start, t.start + t.duration,
                        [&](picture::FrameOut dst, picture::FrameGeometry fit) {
                            picture::SmoothFrame(src, dst, fit, picture::SmoothRegionFor(flags, fit));
                        });
}
