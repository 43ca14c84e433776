/*
 * Accepts only byte streams and forwards samples and the end of stream to the writer filter, each
 * only when the base pin answers S_OK.
 */
#include "CFileWriterInput.h"
#include "CFileWriter.h"

CFileWriterInput::CFileWriterInput(CFileWriter* writer, HRESULT* phr)
    : CBaseInputPin("File writer input", writer, phr, L"in"), m_pWriter(writer)
{}

HRESULT CFileWriterInput::CheckMediaType(const CMediaType* mt)
{
    return mt && mt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CFileWriterInput::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return m_pWriter->Write(sample);
}

STDMETHODIMP CFileWriterInput::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    // Completion is reported only for an end of stream the base accepted.
    if (hr == S_OK) m_pWriter->StreamEnded();
    return hr;
}
