#include "CHWDeintFilter.h"

#include "ProcessingControls.h"
#include "common/HResult.h"
#include "picture/Deint.h"

CHWDeintFilter::CHWDeintFilter(IUnknown* outer, HRESULT* phr)
    : CProcessingFilter("HWDeint", outer, CLSID_HWDeint)
{
    Ignore(phr);
}

HRESULT CHWDeintFilter::ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t)
{
    const picture::FrameIn* prev = m_Previous.Get(g);
    const REFERENCE_TIME mid = t.start + t.duration / 2;
    HRESULT hr = DeliverFrame(t.known, t.start, mid, [&](picture::FrameOut dst, picture::FrameGeometry fit) {
        picture::InterpolateField(src, prev, dst, fit, 0);
    });
    if (hr == S_OK) {  // S_FALSE: downstream flushes, so the second field goes nowhere
        hr = DeliverFrame(t.known, mid, t.start + t.duration,
                          [&](picture::FrameOut dst, picture::FrameGeometry fit) {
                              picture::InterpolateField(src, prev, dst, fit, 1);
                          });
    }
    m_Previous.Keep(src, g);
    return hr;
}
