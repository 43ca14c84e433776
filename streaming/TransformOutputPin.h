// The output pin of CTransformFilter: connects only after the input, offers the
// filter's GetMediaType, accepts types that pass CheckTransform with the input type.
#pragma once
#include "BaseOutputPin.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    // VFW_S_NO_MORE_ITEMS while the input is unconnected.
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    // VFW_E_NOT_CONNECTED while the input is unconnected.
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

private:
    CTransformFilter* transform_;
};
