// The input pin "in" of the stand-in File Writer: byte streams only; samples and
// the end of stream go to the filter.
#pragma once
#include "Streaming.h"

class CFileWriter;

class CFileWriterInput : public CBaseInputPin {
public:
    CFileWriterInput(CFileWriter* writer, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

private:
    CFileWriter* m_pWriter;
};
