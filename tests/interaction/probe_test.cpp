/*
 * Prints how the running program's graph looks and changes, for a person to read. It starts the
 * application without INI files, lists the filters and connections, queries the audio renderer's
 * interfaces, and then sends menu commands and minimises and restores the window, printing the
 * state after each stage. The only assertion is that the window exists; the rest is judged from
 * the output.
 */
#include <gtest/gtest.h>
#include "InProcessApp.h"
#include "graph/CFilterGraph.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/GraphInspect.h"
#include "common/ComPtr.h"
#include <cstdio>

using namespace interaction;
using namespace testsupport;

// Lists filters with F and connections with C under a heading, so the stages can be compared as
// text.
static void Dump(const char* what)
{
    printf("== %s\n", what);
    for (auto& n : FilterNames(TheGraph.pGraph.Get())) printf("  F %s\n", n.c_str());
    for (auto& c : Connections(TheGraph.pGraph.Get())) printf("  C %s\n", c.c_str());
}

TEST(Probe, Graph)
{
    // Unbuffered, so the lines already printed are not lost if the process dies in the middle.
    setvbuf(stdout, nullptr, _IONBF, 0);
    printf("starting\n");
    auto& a = InProcessApp::Start({});
    printf("started\n");
    ASSERT_TRUE(a.Window());
    Dump("start");
    printf("state %ld vol %ld tuner %ld samp %d auddev %d input %d\n", a.GraphState(), a.GraphVolume(), a.TunerChannel(), TheMenu->SampRate, TheMenu->AudDev, TheMenu->Input);
    ComPtr<IBaseFilter> tee = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), "InfPinTee"));
    // The renderer is found by following the tee's output, and its name then serves to look up the
    // filter itself.
    std::string rend = Downstream(TheGraph.pGraph.Get(), "InfPinTee");
    printf("renderer %s\n", rend.c_str());
    ComPtr<IBaseFilter> r = ComPtr<IBaseFilter>::Attach(FindFilter(TheGraph.pGraph.Get(), rend));
    if (r) {
        ComPtr<IMediaSeeking> ms; HRESULT hr = r.QueryTo(IID_IMediaSeeking, ms);
        printf("seeking %lx\n", hr);
        // Five readings 300 ms apart show whether the position advances; without the seeking
        // interface the loop is skipped.
        for (int i = 0; i < 5 && ms; ++i) { LONGLONG p = -1; hr = ms->GetCurrentPosition(&p); printf("pos %lx %lld\n", hr, p); InProcessApp::Pump(300);}
        ComPtr<IAMAudioRendererStats> st; hr = r.QueryTo(IID_IAMAudioRendererStats, st); printf("stats %lx\n", hr);
        ComPtr<IQualProp> qp; hr = r.QueryTo(IID_IQualProp, qp); printf("qualprop %lx\n", hr);
        ComPtr<IReferenceClock> clk; hr = r.QueryTo(IID_IReferenceClock, clk); printf("clock %lx\n", hr);
        CLSID id; r->GetClassID(&id); printf("dsound %d\n", id == CLSID_DSoundRender);
    }
    SendMessageA(a.Window(), WM_COMMAND, 6001, 0);
    SendMessageA(a.Window(), WM_COMMAND, 6000, 0);
    Dump("after two rebuilds");
    SendMessageA(a.Window(), WM_COMMAND, 5000, 0);
    Dump("5000");
    printf("samp %d\n", TheMenu->SampRate);
    SendMessageA(a.Window(), WM_COMMAND, 5001, 0);
    Dump("5001");
    printf("samp %d vol %ld\n", TheMenu->SampRate, a.GraphVolume());
    RECT rc; GetWindowRect(a.Window(), &rc); printf("rect %ld %ld %ld %ld\n", rc.left, rc.top, rc.right, rc.bottom);
    // The pause lets the window procedure and the graph react before the values are read.
    ShowWindow(a.Window(), SW_MINIMIZE); InProcessApp::Pump(200);
    GetWindowRect(a.Window(), &rc); printf("min rect %ld %ld %ld %ld saved %ld %ld iconic %d state %ld vol %ld\n", rc.left, rc.top, rc.right, rc.bottom, SavedWindowRect.left, SavedWindowRect.top, IsIconic(a.Window()), a.GraphState(), a.GraphVolume());
    ShowWindow(a.Window(), SW_RESTORE); InProcessApp::Pump(200);
    printf("restored state %ld vol %ld\n", a.GraphState(), a.GraphVolume());
    a.Stop();
}
