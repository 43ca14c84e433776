/*
 * Shows one quality value in a child dialog and sends an edited value back to the object given to
 * SetObjects. That object should be set before Activate, which fills the edit box from it. An edit
 * is held in m_Pending and marks the page dirty until Apply passes it on. Since the edit is kept
 * outside the window, Apply still works after Deactivate.
 */
#include "CMjpegPage.h"
#include "CompressorsRes.h"
#include "common/HResult.h"

#include <new>

namespace {

// The page's size in pixels (the frame asks before the dialog exists).
constexpr LONG PageWidth = 300;
constexpr LONG PageHeight = 100;
const wchar_t PageTitle[] = L"Motion JPEG";

}  // namespace

CUnknown* CMjpegPage::Create(IUnknown* outer, HRESULT* hr)
{
    auto* page = new (std::nothrow) CMjpegPage(outer);
    if (!page) *hr = E_OUTOFMEMORY;
    return page;
}

CMjpegPage::CMjpegPage(IUnknown* outer) : CUnknown("Stand-in Motion JPEG page", outer) {}

CMjpegPage::~CMjpegPage()
{
    // Covers a release without Deactivate: the window keeps a raw pointer to this object and must
    // not outlive it.
    if (m_hDialog) DestroyWindow(m_hDialog);
}

STDMETHODIMP CMjpegPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMjpegPage::SetPageSite(IPropertyPageSite* site)
{
    m_pSite = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

STDMETHODIMP CMjpegPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    // One window at a time: a second Activate would overwrite the first handle and leave that
    // window without an owner.
    RETURN_HR_IF(E_UNEXPECTED, m_hDialog != nullptr);
    m_hDialog = CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(IDD_MJPEG_PAGE), parent, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
    RETURN_HR_IF(E_OUTOFMEMORY, !m_hDialog);
    int quality = 0;
    if (m_pQuality && SUCCEEDED(m_pQuality->GetQuality(&quality))) {
        // Writing the text can send EN_CHANGE while the call runs; without the flag TakeEdit would
        // take it for typing and mark the page dirty.
        m_bFilling = true;
        SetDlgItemInt(m_hDialog, IDC_QUALITY, static_cast<UINT>(quality), FALSE);
        m_bFilling = false;
    }
    // An edit left unapplied from an earlier activation is given up here.
    m_bDirty = false;
    if (rect) Move(rect);
    return S_OK;
}

STDMETHODIMP CMjpegPage::Deactivate()
{
    if (m_hDialog) DestroyWindow(m_hDialog);
    m_hDialog = nullptr;
    return S_OK;
}

STDMETHODIMP CMjpegPage::GetPageInfo(PROPPAGEINFO* info)
{
    RETURN_HR_IF(E_POINTER, !info);
    // The size includes the closing null: 12 characters of 2 bytes, 24 in all. The caller frees
    // the string.
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof(PageTitle)));
    RETURN_IF_NULL_ALLOC(title);
    CopyMemory(title, PageTitle, sizeof(PageTitle));
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    info->size = {PageWidth, PageHeight};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CMjpegPage::SetObjects(ULONG count, IUnknown** objects)
{
    // Let go first, so a count of 0 or a failed query leaves no object behind, and Apply then has
    // nothing to do.
    m_pQuality.Release();
    if (count == 0) return S_OK;
    RETURN_HR_IF(E_POINTER, !objects || !objects[0]);
    return objects[0]->QueryInterface(standins::IID_IStandInQuality, m_pQuality.PutVoid());
}

STDMETHODIMP CMjpegPage::Show(UINT cmdShow)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hDialog);
    ShowWindow(m_hDialog, static_cast<int>(cmdShow));
    return S_OK;
}

STDMETHODIMP CMjpegPage::Move(LPCRECT rect)
{
    RETURN_HR_IF(E_POINTER, !rect);
    RETURN_HR_IF(E_UNEXPECTED, !m_hDialog);
    // MoveWindow takes a size, not edges: left 10 and right 310 give a width of 300.
    MoveWindow(m_hDialog, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CMjpegPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CMjpegPage::Apply()
{
    if (!m_bDirty || !m_pQuality) return S_OK;
    // Out of range: nothing applied, the page stays dirty.
    RETURN_IF_FAILED(m_pQuality->SetQuality(m_Pending));
    m_bDirty = false;
    return S_OK;
}

STDMETHODIMP CMjpegPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMjpegPage::TranslateAccelerator(MSG* msg)
{
    return m_hDialog && msg && IsDialogMessageW(m_hDialog, msg) ? S_OK : S_FALSE;
}

void CMjpegPage::TakeEdit()
{
    if (m_bFilling) return;
    // Kept as typed: a frame may deactivate the page (the window goes) before
    // it applies it.
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(m_hDialog, IDC_QUALITY, &ok, FALSE);
    // 0 is below the filter's minimum, so an empty box makes Apply fail rather than apply an
    // earlier number.
    m_Pending = ok ? static_cast<int>(value) : 0;
    m_bDirty = true;
    if (m_pSite) Ignore(m_pSite->OnStatusChange(PROPPAGESTATUS_DIRTY));
}

INT_PTR CALLBACK CMjpegPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    // Null for messages that come before WM_INITDIALOG has stored the pointer; those get the
    // default handling.
    auto* page = reinterpret_cast<CMjpegPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (page && msg == WM_COMMAND && LOWORD(wParam) == IDC_QUALITY && HIWORD(wParam) == EN_CHANGE) {
        page->TakeEdit();
        return TRUE;
    }
    return FALSE;
}
