// The stand-in compressors through the real graph manager, fed by the stand-in
// board and audio device: what they deliver is read back by independent
// decoders (libjpeg for the pictures, the system's IMA ADPCM codec for the
// sound), so a test fails when a compressor only pretends to compress.
#include <gtest/gtest.h>
#include "Grabber.h"
#include "support/GraphReadback.h"
#include "support/WaitFor.h"
#include "StandInsTestKit.h"
#include "compressors/CompressorIds.h"
#include "StandInIds.h"
#include "picture/TestPattern.h"
#include <mmreg.h>
#include <msacm.h>
#include <vfw.h>
#include <cmath>
#include <cstdio>
#include <mutex>

extern "C" {
#include <jpeglib.h>
}

using namespace kit;
using testsupport::FirstPin;
using testsupport::PinState;

namespace {

// A Sample Grabber that hands every sample, bytes and all, to the recorder, and
// a Null Renderer after it.
struct Sink {
    ComPtr<IBaseFilter> grabber, renderer;
    Recorder recorder;

    bool Join(IGraphBuilder* graph, const wchar_t* name)
    {
        grabber = Create<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        renderer = Create<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
        ComPtr<ISampleGrabber> control;
        if (!grabber || !renderer || FAILED(grabber.QueryTo(control))) return false;
        recorder.keepBytes = true;
        control->SetCallback(&recorder, 0);
        std::wstring rendererName = std::wstring(name) + L" renderer";
        return SUCCEEDED(graph->AddFilter(grabber.Get(), name)) &&
               SUCCEEDED(graph->AddFilter(renderer.Get(), rendererName.c_str()));
    }
    // The filter's free output straight into the grabber, and on to the renderer.
    bool Feed(IGraphBuilder* graph, IBaseFilter* from)
    {
        ComPtr<IPin> out = FirstPin(from, PINDIR_OUTPUT, PinState::Free);
        return out &&
               SUCCEEDED(graph->ConnectDirect(
                   out.Get(), FirstPin(grabber.Get(), PINDIR_INPUT, PinState::Free).Get(), nullptr)) &&
               SUCCEEDED(graph->ConnectDirect(FirstPin(grabber.Get(), PINDIR_OUTPUT, PinState::Free).Get(),
                                              FirstPin(renderer.Get(), PINDIR_INPUT, PinState::Free).Get(),
                                              nullptr));
    }
};

AM_MEDIA_TYPE ConnectionType(IBaseFilter* filter)
{
    AM_MEDIA_TYPE mt = {};
    if (ComPtr<IPin> out = FirstPin(filter, PINDIR_OUTPUT, PinState::Connected))
        out->ConnectionMediaType(&mt);
    return mt;
}

void FreeType(AM_MEDIA_TYPE& mt)
{
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk) mt.pUnk->Release();
}

// libjpeg's decoding of one frame, repacked as UYVY for the pattern's tag reader.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> uyvy;
};

struct JpegTrap {
    jpeg_error_mgr mgr;
    bool failed = false;
};

bool DecodeJpeg(const std::vector<BYTE>& jpeg, Decoded& out)
{
    jpeg_decompress_struct cinfo;
    JpegTrap trap;
    cinfo.err = jpeg_std_error(&trap.mgr);
    // A corrupt frame shows up as warnings and a short image; errors end the process.
    trap.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0) reinterpret_cast<JpegTrap*>(c->err)->failed = true;
    };
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.uyvy.assign(static_cast<size_t>(out.width) * out.height * 2, 0);
    std::vector<uint8_t> row(static_cast<size_t>(out.width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* dst = out.uyvy.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 2;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x + 1 < out.width; x += 2) {
            const uint8_t* p = row.data() + x * 3;
            dst[2 * x] = static_cast<uint8_t>((p[1] + p[4] + 1) / 2);
            dst[2 * x + 1] = p[0];
            dst[2 * x + 2] = static_cast<uint8_t>((p[2] + p[5] + 1) / 2);
            dst[2 * x + 3] = p[3];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return !trap.failed;
}

class CompressorFilters : public StandInsTest {};

}  // namespace

TEST_F(CompressorFilters, MotionJpegCompressorsDeliverKeyFramesThatDecodeToTheBoardsPicture)
{
    struct Case {
        const wchar_t* name;
        const char* label;
    } cases[] = {
        {standins::MjpegFilterName, "own encoder, property page"},
        {standins::VfwMjpegFilterName, "installed codec, VfW dialogs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Graph g;
        ComPtr<IBaseFilter> board = BindDevice(CLSID_VideoInputDeviceCategory, L"Stand-in HD Capture");
        ComPtr<IBaseFilter> compressor = BindDevice(CLSID_VideoCompressorCategory, c.name);
        ASSERT_TRUE(board);
        ASSERT_TRUE(compressor);
        Sink sink;
        ASSERT_HRESULT_SUCCEEDED(g.graph->AddFilter(board.Get(), L"Board"));
        ASSERT_HRESULT_SUCCEEDED(g.graph->AddFilter(compressor.Get(), L"Compressor"));
        ASSERT_TRUE(sink.Join(g.graph.Get(), L"Sink"));
        ASSERT_HRESULT_SUCCEEDED(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, board.Get(),
                                                         nullptr, compressor.Get()));
        ASSERT_TRUE(sink.Feed(g.graph.Get(), compressor.Get()));
        AM_MEDIA_TYPE mt = ConnectionType(compressor.Get());
        EXPECT_EQ(mt.subtype, standins::SubtypeMjpg);
        ASSERT_EQ(mt.formattype, FORMAT_VideoInfo);
        const BITMAPINFOHEADER bih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        FreeType(mt);
        EXPECT_EQ(bih.biCompression, standins::FourccMjpg);

        ASSERT_HRESULT_SUCCEEDED(g.control->Run());
        ASSERT_TRUE(WaitFor([&] { return sink.recorder.Count() >= 8; }, testsupport::Ceiling));
        g.control->Stop();
        std::vector<GrabbedSample> samples = sink.recorder.Samples();
        const size_t rawSize = static_cast<size_t>(bih.biWidth) * std::labs(bih.biHeight) * 2;
        uint32_t previous = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            const GrabbedSample& s = samples[i];
            EXPECT_TRUE(s.sync) << "every Motion JPEG frame is a key frame";
            EXPECT_TRUE(s.timed);
            EXPECT_LT(s.bytes.size(), rawSize / 4) << "compressed";
            Decoded d;
            ASSERT_TRUE(DecodeJpeg(s.bytes, d));
            ASSERT_EQ(d.width, bih.biWidth);
            ASSERT_EQ(d.height, std::labs(bih.biHeight));
            picture::PatternTag tag;
            ASSERT_TRUE(picture::ReadPatternTag(d.uyvy.data(), d.width * 2, d.width, d.height, &tag));
            EXPECT_EQ(tag.width, d.width);
            EXPECT_EQ(tag.height, d.height);
            if (i > 0) EXPECT_GT(tag.frame, previous) << "frames in the board's order";
            previous = tag.frame;
        }
        EXPECT_EQ(g.Close(), 0u);
    }
}

TEST_F(CompressorFilters, ImaAdpcmCompressorDeliversBlocksTheSystemCodecDecodesToTheInput)
{
    Graph g;
    ComPtr<IBaseFilter> audio = BindDevice(CLSID_AudioInputDeviceCategory, L"Stand-in Audio Capture");
    ComPtr<IBaseFilter> compressor = BindDevice(CLSID_AudioCompressorCategory, standins::ImaAdpcmFilterName);
    ComPtr<IBaseFilter> tee = Create<IBaseFilter>(standins::InfTeeClsid, IID_IBaseFilter);
    ASSERT_TRUE(audio);
    ASSERT_TRUE(compressor);
    ASSERT_TRUE(tee);
    Sink pcmSink, adpcmSink;
    ASSERT_HRESULT_SUCCEEDED(g.graph->AddFilter(audio.Get(), L"Audio"));
    ASSERT_HRESULT_SUCCEEDED(g.graph->AddFilter(tee.Get(), L"Tee"));
    ASSERT_HRESULT_SUCCEEDED(g.graph->AddFilter(compressor.Get(), L"Compressor"));
    ASSERT_TRUE(pcmSink.Join(g.graph.Get(), L"PCM"));
    ASSERT_TRUE(adpcmSink.Join(g.graph.Get(), L"ADPCM"));
    ASSERT_HRESULT_SUCCEEDED(
        g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, audio.Get(), nullptr, tee.Get()));
    // The tee offers a fresh output for each connection.
    ASSERT_TRUE(pcmSink.Feed(g.graph.Get(), tee.Get()));
    ASSERT_HRESULT_SUCCEEDED(g.builder->RenderStream(nullptr, nullptr, tee.Get(), nullptr, compressor.Get()));
    ASSERT_TRUE(adpcmSink.Feed(g.graph.Get(), compressor.Get()));

    AM_MEDIA_TYPE mt = ConnectionType(compressor.Get());
    ASSERT_EQ(mt.formattype, FORMAT_WaveFormatEx);
    ASSERT_GE(mt.cbFormat, sizeof(IMAADPCMWAVEFORMAT));
    IMAADPCMWAVEFORMAT ima = *reinterpret_cast<IMAADPCMWAVEFORMAT*>(mt.pbFormat);
    FreeType(mt);
    EXPECT_EQ(ima.wfx.wFormatTag, WAVE_FORMAT_IMA_ADPCM);
    EXPECT_EQ(ima.wfx.wBitsPerSample, 4);
    EXPECT_EQ(ima.wfx.nChannels, 2);
    EXPECT_EQ(ima.wfx.nBlockAlign, 2048);
    EXPECT_EQ(ima.wSamplesPerBlock, 2041);

    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    ASSERT_TRUE(WaitFor([&] { return adpcmSink.recorder.Count() >= 6; }, testsupport::Ceiling));
    g.control->Stop();
    std::vector<GrabbedSample> pcmSamples = pcmSink.recorder.Samples();
    std::vector<GrabbedSample> blocks = adpcmSink.recorder.Samples();
    ASSERT_FALSE(pcmSamples.empty());

    // Whole blocks, one run of time stamps from the first PCM sample on.
    std::vector<BYTE> adpcm;
    REFERENCE_TIME expectedStart = pcmSamples[0].start;
    for (const GrabbedSample& s : blocks) {
        EXPECT_EQ(s.bytes.size() % ima.wfx.nBlockAlign, 0u);
        EXPECT_TRUE(s.timed);
        EXPECT_EQ(s.start, expectedStart);
        const LONGLONG frames =
            static_cast<LONGLONG>(s.bytes.size() / ima.wfx.nBlockAlign) * ima.wSamplesPerBlock;
        expectedStart =
            pcmSamples[0].start +
            static_cast<REFERENCE_TIME>((adpcm.size() / ima.wfx.nBlockAlign * ima.wSamplesPerBlock + frames) *
                                        10000000LL / ima.wfx.nSamplesPerSec);
        EXPECT_EQ(s.stop, expectedStart);
        adpcm.insert(adpcm.end(), s.bytes.begin(), s.bytes.end());
    }

    // The system's own IMA ADPCM decoder reads the blocks back.
    WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, ima.wfx.nSamplesPerSec, ima.wfx.nSamplesPerSec * 4, 4, 16, 0};
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &ima.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME),
              0u);
    std::vector<BYTE> decoded(adpcm.size() * 4 + 4096);
    ACMSTREAMHEADER header = {};
    header.cbStruct = sizeof header;
    header.pbSrc = adpcm.data();
    header.cbSrcLength = static_cast<DWORD>(adpcm.size());
    header.pbDst = decoded.data();
    header.cbDstLength = static_cast<DWORD>(decoded.size());
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), 0u);
    ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    acmStreamUnprepareHeader(stream, &header, 0);
    acmStreamClose(stream, 0);
    const size_t decodedShorts = header.cbDstLengthUsed / 2;
    EXPECT_EQ(decodedShorts, adpcm.size() / ima.wfx.nBlockAlign * ima.wSamplesPerBlock * 2);

    std::vector<int16_t> input;
    for (const GrabbedSample& s : pcmSamples) {
        const auto* p = reinterpret_cast<const int16_t*>(s.bytes.data());
        input.insert(input.end(), p, p + s.bytes.size() / 2);
    }
    // Every whole block of the input came out: at most the block being gathered
    // (and the samples the stop cut) is missing.
    EXPECT_NEAR(double(decodedShorts), double(input.size()), 3.0 * ima.wSamplesPerBlock * 2);
    const auto* output = reinterpret_cast<const int16_t*>(decoded.data());
    const size_t n = std::min(input.size(), decodedShorts);
    ASSERT_GT(n, 20000u);
    double signal = 0, error = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(input[i]) * input[i];
        error += double(input[i] - output[i]) * (input[i] - output[i]);
    }
    // 4-bit ADPCM of the board's tones keeps the error well below the signal.
    const double snr = 10 * std::log10(signal / std::max(error, 1.0));
    EXPECT_GT(snr, 20.0) << "decoded sound differs from the input";
    EXPECT_EQ(g.Close(), 0u);
}
