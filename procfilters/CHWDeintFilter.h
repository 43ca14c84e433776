// "HWDeint": stands in for a hardware deinterlacer. Motion-adaptive: every field
// becomes a full-height frame at the field rate; where nothing moves the other
// field is kept as it is, where something moves its lines are interpolated.
#pragma once
#include "CProcessingFilter.h"

class CHWDeintFilter : public CProcessingFilter {
public:
    CHWDeintFilter(IUnknown* outer, HRESULT* phr);

protected:
    HRESULT ProcessFrame(picture::FrameIn src, picture::FrameGeometry g, const Timing& t) override;
    void ResetHistory() override { m_Previous.Clear(); }
    int RateFactor() const override { return 2; }

private:
    picture::FrameStore m_Previous;  // streaming thread only
};
