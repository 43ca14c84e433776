/*
 * Fans one input out to two fixed outputs. The filter hands itself to CTeeInput as its Outputs,
 * and each of those calls goes to the preview pin first and then to the capture pin. The preview's
 * result is discarded, so a failing preview cannot stop the stream; the capture pin's result is
 * returned.
 */
#include "CSmartTee.h"
#include "CTeeInput.h"
#include "CSmartTeeOutput.h"

#include <uuids.h>
#include <new>

CUnknown* CSmartTee::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* f = new (std::nothrow) CSmartTee(hr);
    // With no object built, no constructor could report the failure through hr.
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CSmartTee::CSmartTee(HRESULT* phr)
    : CBaseFilter("Smart Tee", nullptr, CLSID_SmartTee),
      m_pInput(std::make_unique<CTeeInput>("Smart Tee input", this, this, phr)),
      m_pCapture(std::make_unique<CSmartTeeOutput>(this, phr, L"Capture", false)),
      m_pPreview(std::make_unique<CSmartTeeOutput>(this, phr, L"Preview", true))
{}

CSmartTee::~CSmartTee() = default;

CBasePin* CSmartTee::GetPin(int index)
{
    switch (index) {
    case 0:
        return m_pInput.get();
    case 1:
        return m_pCapture.get();
    case 2:
        return m_pPreview.get();
    default:
        return nullptr;
    }
}

HRESULT CSmartTee::DeliverToAll(IMediaSample* sample)
{
    (void)m_pPreview->Pass(sample);
    return m_pCapture->Pass(sample);
}

HRESULT CSmartTee::EndOfStreamAll()
{
    (void)m_pPreview->DeliverEndOfStream();
    return m_pCapture->DeliverEndOfStream();
}

HRESULT CSmartTee::BeginFlushAll()
{
    (void)m_pPreview->DeliverBeginFlush();
    return m_pCapture->DeliverBeginFlush();
}

HRESULT CSmartTee::EndFlushAll()
{
    (void)m_pPreview->DeliverEndFlush();
    return m_pCapture->DeliverEndFlush();
}

HRESULT CSmartTee::NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    (void)m_pPreview->DeliverNewSegment(start, stop, rate);
    return m_pCapture->DeliverNewSegment(start, stop, rate);
}
