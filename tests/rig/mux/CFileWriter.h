// The stand-in File Writer (CLSID_FileWriter) of the test prefix, as Windows
// documents its writer: one input pin "in" taking MEDIATYPE_Stream, each sample
// written at the byte offset of its start time, IFileSinkFilter2.
//
// The file opens when the filter leaves Stopped and closes at Stop. Mode 0
// ("leave the file alone") opens an existing file as it is: what is written
// replaces bytes from the start, and whatever lies past the last byte written
// stays. AM_FILE_OVERWRITE destroys the file first. A failed write fails
// Receive with the system's error and sends EC_ERRORABORT once; a file that
// cannot be opened fails the pause.
//
// Locks: m_Lock for control; m_FileLock guards m_hFile and m_bFailed and is held by
// the streaming thread around one write (never across a call out).
#pragma once
#include "Streaming.h"
#include "common/Owners.h"

#include <memory>
#include <string>

class CFileWriterInput;

class CFileWriter : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CFileWriter(HRESULT* phr);
    ~CFileWriter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // IFileSinkFilter, IFileSinkFilter2
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    STDMETHODIMP SetMode(DWORD flags) override;
    STDMETHODIMP GetMode(DWORD* flags) override;

    // IAMFilterMiscFlags: a renderer, so the graph waits for its EC_COMPLETE.
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // From the input pin, on the streaming thread.
    HRESULT Write(IMediaSample* sample);
    void StreamEnded();

private:
    HRESULT OpenFile();
    void CloseFile();

    std::unique_ptr<CFileWriterInput> m_pInput;
    std::wstring m_FileName;  // guarded by m_Lock
    DWORD m_Mode = 0;         // guarded by m_Lock

    CritSec m_FileLock;
    UniqueHandle m_hFile;    // guarded by m_FileLock
    bool m_bFailed = false;  // guarded by m_FileLock
};
