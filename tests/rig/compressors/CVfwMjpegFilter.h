// "Stand-in Motion JPEG (VfW dialogs)": the installed Video for Windows Motion
// JPEG codec (vidc.MJPG) as a DirectShow compressor filter that answers
// IAMVfwCompressDialogs, as a Windows machine's wrapper of VfW codecs does
// (Wine's wrapper does not answer it). Compression and dialogs both go to the
// one codec instance the filter opens when it is created.
#pragma once
#include "CMjpegTransform.h"
#include <vfw.h>

class CVfwMjpegFilter : public CMjpegTransform, public IAMVfwCompressDialogs {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    CVfwMjpegFilter(IUnknown* outer, HRESULT* hr);
    ~CVfwMjpegFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMVfwCompressDialogs
    STDMETHODIMP ShowDialog(int dialog, HWND parent) override;
    STDMETHODIMP GetState(LPVOID state, int* size) override;
    STDMETHODIMP SetState(LPVOID state, int size) override;
    STDMETHODIMP SendDriverMessage(int msg, long p1, long p2) override;

    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;

protected:
    size_t Compress(const uint8_t* picture, size_t stride, const BITMAPINFOHEADER& in, uint8_t* out,
                    size_t capacity) override;
    size_t MaxCompressedSize(const BITMAPINFOHEADER& in) override;

private:
    // Opened in the constructor, closed in the destructor. Between
    // StartStreaming and StopStreaming only the streaming thread compresses;
    // the dialogs are shown while the filter is stopped.
    HIC m_hCodec = nullptr;
    BITMAPINFOHEADER m_InFormat = {};
    BITMAPINFOHEADER m_OutFormat = {};
    LONG m_Frame = 0;
};
