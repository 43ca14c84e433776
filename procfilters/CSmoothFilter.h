// "Tamsel Smooth": edge-preserving smoothing of the preview, told by
// ISmoothCtrl::SetMode which part of the frame is shown.
#pragma once
#include "CProcessingFilter.h"
#include "ProcessingControls.h"

class CSmoothFilter : public CProcessingFilter, public ISmoothCtrl {
public:
    CSmoothFilter(IUnknown* outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ISmoothCtrl
    STDMETHODIMP SetMode(int flags) override;
    STDMETHODIMP GetMode(int* flags) override;

protected:
    HRESULT ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t) override;

private:
    std::atomic<int> m_Flags{0};  // set on the control thread, read per frame
};
