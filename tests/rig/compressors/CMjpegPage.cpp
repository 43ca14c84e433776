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
    if (dialog_) DestroyWindow(dialog_);
}

STDMETHODIMP CMjpegPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMjpegPage::SetPageSite(IPropertyPageSite* site)
{
    site_ = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

STDMETHODIMP CMjpegPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    RETURN_HR_IF(E_UNEXPECTED, dialog_ != nullptr);
    dialog_ = CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(IDD_MJPEG_PAGE), parent, DialogProc,
                                 reinterpret_cast<LPARAM>(this));
    RETURN_HR_IF(E_OUTOFMEMORY, !dialog_);
    int quality = 0;
    if (quality_ && SUCCEEDED(quality_->GetQuality(&quality))) {
        filling_ = true;
        SetDlgItemInt(dialog_, IDC_QUALITY, static_cast<UINT>(quality), FALSE);
        filling_ = false;
    }
    dirty_ = false;
    if (rect) Move(rect);
    return S_OK;
}

STDMETHODIMP CMjpegPage::Deactivate()
{
    if (dialog_) DestroyWindow(dialog_);
    dialog_ = nullptr;
    return S_OK;
}

STDMETHODIMP CMjpegPage::GetPageInfo(PROPPAGEINFO* info)
{
    RETURN_HR_IF(E_POINTER, !info);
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
    quality_.Release();
    if (count == 0) return S_OK;
    RETURN_HR_IF(E_POINTER, !objects || !objects[0]);
    return objects[0]->QueryInterface(standins::IID_IStandInQuality, quality_.PutVoid());
}

STDMETHODIMP CMjpegPage::Show(UINT cmdShow)
{
    RETURN_HR_IF(E_UNEXPECTED, !dialog_);
    ShowWindow(dialog_, static_cast<int>(cmdShow));
    return S_OK;
}

STDMETHODIMP CMjpegPage::Move(LPCRECT rect)
{
    RETURN_HR_IF(E_POINTER, !rect);
    RETURN_HR_IF(E_UNEXPECTED, !dialog_);
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CMjpegPage::IsPageDirty()
{
    return dirty_ ? S_OK : S_FALSE;
}

STDMETHODIMP CMjpegPage::Apply()
{
    if (!dirty_ || !quality_) return S_OK;
    // Out of range: nothing applied, the page stays dirty.
    RETURN_IF_FAILED(quality_->SetQuality(pending_));
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP CMjpegPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CMjpegPage::TranslateAccelerator(MSG* msg)
{
    return dialog_ && msg && IsDialogMessageW(dialog_, msg) ? S_OK : S_FALSE;
}

void CMjpegPage::TakeEdit()
{
    if (filling_) return;
    // Kept as typed: a frame may deactivate the page (the window goes) before
    // it applies it.
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog_, IDC_QUALITY, &ok, FALSE);
    pending_ = ok ? static_cast<int>(value) : 0;
    dirty_ = true;
    if (site_) Ignore(site_->OnStatusChange(PROPPAGESTATUS_DIRTY));
}

INT_PTR CALLBACK CMjpegPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        return TRUE;
    }
    auto* page = reinterpret_cast<CMjpegPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (page && msg == WM_COMMAND && LOWORD(wParam) == IDC_QUALITY && HIWORD(wParam) == EN_CHANGE) {
        page->TakeEdit();
        return TRUE;
    }
    return FALSE;
}
