#include "recording/CAudCmp.h"
#include "recording/CompressorCategory.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include <uuids.h>

int AudCmpCount = 0;

namespace {

const char NotUsableMessage[] = "このオーディオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）";

}  // namespace

CAudCmp::CAudCmp() : pMenu(CMenu::Instance())
{
    FillCompressorGroup(CLSID_AudioCompressorCategory, pMenu, Cmd::AudCmpNone, AudCmpCount, pMenu->AudCmp);
}

CAudCmp::~CAudCmp()
{
    pFilter.Release();
}

void CAudCmp::BindCompressor(HWND hwnd, IGraphBuilder* graph)
{
    if (!graph) return;
    if (pMenu->AudCmp == Cmd::AudCmpNone) return;  // an earlier compressor stays, unconnected

    if (!BindCompressorFilter(hwnd, graph, CLSID_AudioCompressorCategory, pMenu->AudCmp - Cmd::AudCmpNone,
                              L"AudCmp", NotUsableMessage, pFilter))
        SendMessageA(hwnd, WM_COMMAND, Cmd::AudCmpNone, 0);
}
