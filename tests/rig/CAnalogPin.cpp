/*
 * Offers a single media type and accepts a proposed one by its major type alone, so analog video
 * and analog audio pins cannot be joined to each other.
 */
#include "CAnalogPin.h"

CAnalogPin::CAnalogPin(CBaseFilter* filter, HRESULT* phr, LPCWSTR name, PIN_DIRECTION dir,
                       const GUID& majorType)
    : CBasePin("Analog pin", filter, phr, name, dir), m_MajorType(majorType)
{}

HRESULT CAnalogPin::CheckMediaType(const CMediaType* mt)
{
    return mt && mt->majortype == m_MajorType ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAnalogPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    mt->Reset();
    mt->SetType(&m_MajorType);
    // The subtype offered is just a label, since CheckMediaType does not look at it.
    mt->SetSubtype(m_MajorType == MEDIATYPE_AnalogVideo ? &MEDIASUBTYPE_AnalogVideo_NTSC_M
                                                        : &MEDIASUBTYPE_None);
    mt->SetFormatType(&FORMAT_None);
    mt->SetVariableSize();
    return S_OK;
}
