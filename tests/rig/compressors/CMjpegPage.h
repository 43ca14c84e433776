// The property page of "Stand-in Motion JPEG Compressor": one edit box with
// the quality, applied to the filter through IStandInQuality.
#pragma once
#include "CompressorIds.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include <ocidl.h>

class CMjpegPage : public CUnknown, public IPropertyPage {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CMjpegPage(IUnknown* outer);
    ~CMjpegPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT cmdShow) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void TakeEdit();

    // All on the thread of the property frame.
    ComPtr<IPropertyPageSite> m_pSite;
    ComPtr<standins::IStandInQuality> m_pQuality;
    HWND m_hDialog = nullptr;
    bool m_bDirty = false;
    int m_Pending = 0;        // the typed quality (0: not a number)
    bool m_bFilling = false;  // the page itself writes the edit box
};
