// "Tamsel Deint": the deinterlacer of the preview chain, with the three methods
// of IDeintCtrl::SetMode (see ProcessingControls.h).
#pragma once
#include "CProcessingFilter.h"
#include "ProcessingControls.h"
#include "picture/Telecine.h"

class CDeintFilter : public CProcessingFilter, public IDeintCtrl {
public:
    CDeintFilter(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IDeintCtrl
    STDMETHODIMP SetMode(int mode) override;
    STDMETHODIMP GetMode(int* mode) override;

protected:
    HRESULT ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t) override;
    void ResetHistory() override;
    int RateFactor() const override;

private:
    HRESULT Fields(picture::FrameIn src, const Timing& t);
    HRESULT InverseTelecine(picture::FrameIn src, picture::FrameGeometry g, const Timing& t);

    std::atomic<int> m_Mode{DeintMode_Fields};  // set on the control thread, read per frame
    int m_ActiveMode = -1;                      // streaming thread only, like m_Ivtc
    picture::InverseTelecine m_Ivtc;
};
