#include "recording/CVideoCmp.h"
#include "recording/CompressorCategory.h"
#include "settings/CMenu.h"
#include "shell/CBusyGate.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <ocidl.h>
#include <olectl.h>
#include <uuids.h>

int VideoCmpCount = 0;

namespace {

const char NotUsableMessage[] = "このビデオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）";

// From the second bind on the decompressor is already in the graph. Windows
// refuses to add it again; Wine 8 adds the same filter once more under a new
// name, so the program asks first.
bool InAGraph(IBaseFilter* filter)
{
    FILTER_INFO info = {};
    if (FAILED(filter->QueryFilterInfo(&info))) return false;
    const bool joined = info.pGraph != nullptr;
    if (info.pGraph) info.pGraph->Release();
    return joined;
}

// A compressor wrapped from Video for Windows brings its own dialog.
bool ShowVfwDialog(IBaseFilter* filter, HWND hwnd)
{
    ComPtr<IAMVfwCompressDialogs> dialogs;
    if (FAILED(filter->QueryInterface(IID_IAMVfwCompressDialogs, dialogs.PutVoid())) || !dialogs)
        return false;
    if (dialogs->ShowDialog(VfwCompressDialog_QueryConfig, nullptr) == S_OK)
        Ignore(dialogs->ShowDialog(VfwCompressDialog_Config, hwnd));
    return true;
}

// Otherwise the filter's property pages, in a frame captioned with its graph name.
void ShowPropertyPages(IBaseFilter* filter, HWND hwnd)
{
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, specify.PutVoid())) || !specify) return;
    FILTER_INFO info = {};
    Ignore(filter->QueryFilterInfo(&info));
    if (info.pGraph) info.pGraph->Release();
    CAUUID pages = {};
    if (SUCCEEDED(specify->GetPages(&pages))) {
        IUnknown* object = filter;
        Ignore(OleCreatePropertyFrame(hwnd, 0, 0, info.achName, 1, &object, pages.cElems, pages.pElems, 0, 0,
                                      nullptr));
    }
    CoTaskMemFree(pages.pElems);
}

}  // namespace

CVideoCmp::CVideoCmp() : pMenu(CMenu::Instance())
{
    TRACE_IF_FAILED(
        CoCreateInstance(CLSID_AVIDec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pDcmp.PutVoid()));
    FillCompressorGroup(CLSID_VideoCompressorCategory, pMenu, Cmd::VideoCmpNone, VideoCmpCount,
                        pMenu->VideoCmp);
}

CVideoCmp::~CVideoCmp()
{
    pFilter.Release();
    pDcmp.Release();
}

void CVideoCmp::BindCompressor(HWND hwnd, IGraphBuilder* graph, bool showDialog)
{
    if (!graph) return;
    if (pDcmp && !InAGraph(pDcmp.Get()))
        TRACE_IF_FAILED(graph->AddFilter(pDcmp.Get(), L"VideoCmp's AviDcmp"));
    if (pMenu->VideoCmp == Cmd::VideoCmpNone) return;  // an earlier compressor stays, unconnected

    if (!BindCompressorFilter(hwnd, graph, CLSID_VideoCompressorCategory, pMenu->VideoCmp - Cmd::VideoCmpNone,
                              L"VideoCmp", NotUsableMessage, pFilter)) {
        SendMessageA(hwnd, WM_COMMAND, Cmd::VideoCmpNone, 0);
        return;
    }
    if (showDialog) ShowConfigDialog(hwnd);
}

void CVideoCmp::ShowConfigDialog(HWND hwnd)
{
    // A filter cannot run while its dialog is shown: no reservation starts then.
    CBusyGate::ModalScope modal;
    if (ShowVfwDialog(pFilter.Get(), hwnd)) return;
    ShowPropertyPages(pFilter.Get(), hwnd);
}
