// Wine 8's VMR-7 keeps several megabytes for every reconnection of its input,
// in a graph of nothing but the stand-in board and the renderer. The program
// reconnects the renderer at every graph rebuild, so its long-run figures under
// Wine carry this cost; on Windows they do not. With the command thread of
// Wine's Direct3D on it also kept a thread and two handles per reconnection;
// the test prefix turns that thread off (scripts/rig.sh), and this test pins
// that nothing but the memory is kept. It turns red when Wine changes either
// way, and the long-run bounds then follow it.
#include <gtest/gtest.h>
#include <windows.h>
#include <dshow.h>
#include "FuzzCount.h"
#include "ProcessUsage.h"
#include "common/ComPtr.h"
#include "tests/rig/StandInIds.h"

namespace {

void Reconnect(IGraphBuilder* graph, ICaptureGraphBuilder2* builder, IBaseFilter* board,
               IBaseFilter* renderer)
{
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(board->EnumPins(pins.Put()), S_OK);
    for (ComPtr<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;) {
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.Put()) == S_OK) {
            (void)graph->Disconnect(peer.Get());
            (void)graph->Disconnect(pin.Get());
        }
    }
    ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, board, nullptr, renderer), S_OK);
}

TEST(KnownWineDifference, Vmr7KeepsItsMemoryButNoThreadOrHandlePerReconnection)
{
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        ComPtr<IGraphBuilder> graph;
        ComPtr<ICaptureGraphBuilder2> builder;
        ComPtr<IBaseFilter> board, vmr;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Put())),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICaptureGraphBuilder2, reinterpret_cast<void**>(builder.Put())),
                  S_OK);
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        ASSERT_EQ(CoCreateInstance(standins::BoardClsid(0), nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(board.Put())),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_VideoMixingRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(vmr.Put())),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(board.Get(), L"board"), S_OK);
        ASSERT_EQ(graph->AddFilter(vmr.Get(), L"renderer"), S_OK);
        Reconnect(graph.Get(), builder.Get(), board.Get(), vmr.Get());

        const int reconnections = FuzzCount("VIRESKA_VMR_RECONNECTIONS", 10);
        ProcessUsage before = ProcessUsage::Of(GetCurrentProcessId(), "reliability_known_wine_test.exe");
        for (int i = 0; i < reconnections; ++i) {
            Reconnect(graph.Get(), builder.Get(), board.Get(), vmr.Get());
            if (HasFatalFailure()) {
                std::printf("figure: reconnection %d failed\n", i);
                break;
            }
        }
        ProcessUsage after = ProcessUsage::Of(GetCurrentProcessId(), "reliability_known_wine_test.exe");
        std::printf("figure: %d VMR-7 reconnections: %s -> %s\n", reconnections, before.Text().c_str(),
                    after.Text().c_str());
        EXPECT_EQ(after.threads - before.threads, 0) << "Wine's VMR-7 keeps a thread again (csmt on?)";
        EXPECT_EQ(after.handles - before.handles, 0) << "Wine's VMR-7 keeps handles again (csmt on?)";
        EXPECT_GT(after.privateMb - before.privateMb, 2.0 * reconnections)
            << "Wine's VMR-7 no longer keeps its memory";
    }
    CoUninitialize();
}

}  // namespace
