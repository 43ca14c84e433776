// The File Writer of the test prefix, as Windows documents it: samples land at
// the byte offset of their start time, mode 0 leaves an existing file's tail,
// AM_FILE_OVERWRITE destroys the file first, and a failed write is reported.
#include "CPushSource.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

#include <gtest/gtest.h>
#include <dshow.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        char dir[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, dir);
        path_ = std::string(dir) + "vireska-writer-" + std::to_string(GetCurrentProcessId()) + ".bin";
        DeleteFileA(path_.c_str());
    }
    void TearDown() override
    {
        if (control_) (void)control_->Stop();
        control_ = nullptr;
        writer_ = nullptr;
        graph_ = nullptr;
        if (source_) source_->Release();
        DeleteFileA(path_.c_str());
        CoUninitialize();
    }

    // Source -> File Writer aimed at path_, with the given mode, paused.
    HRESULT Build(DWORD mode)
    {
        CMediaType stream;
        stream.SetType(&MEDIATYPE_Stream);
        stream.SetSubtype(&MEDIASUBTYPE_Avi);
        source_ = new peers::CPushSource(stream, 4096);
        source_->AddRef();
        RETURN_IF_FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                          graph_.PutVoid()));
        RETURN_IF_FAILED(graph_.QueryTo(control_));
        RETURN_IF_FAILED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          writer_.PutVoid()));
        ComPtr<IFileSinkFilter2> sink;
        RETURN_IF_FAILED(writer_.QueryTo(sink));
        const std::wstring wide(path_.begin(), path_.end());
        RETURN_IF_FAILED(sink->SetFileName(wide.c_str(), nullptr));
        RETURN_IF_FAILED(sink->SetMode(mode));
        RETURN_IF_FAILED(graph_->AddFilter(source_, L"Source"));
        RETURN_IF_FAILED(graph_->AddFilter(writer_.Get(), L"File writer"));
        ComPtr<IPin> in;
        RETURN_IF_FAILED(writer_->FindPin(L"in", in.Put()));
        RETURN_IF_FAILED(graph_->ConnectDirect(source_->Pin(), in.Get(), nullptr));
        return control_->Pause();
    }

    HRESULT WriteAt(REFERENCE_TIME offset, std::vector<uint8_t> bytes)
    {
        peers::PushedFrame frame;
        frame.timed = true;
        frame.start = offset;
        frame.stop = offset + REFERENCE_TIME(bytes.size());
        frame.bytes = std::move(bytes);
        return source_->Push(frame);
    }

    std::vector<uint8_t> FileBytes()
    {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void PutFile(const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string path_;
    peers::CPushSource* source_ = nullptr;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IBaseFilter> writer_;
};

TEST_F(WriterTest, ServedByTheStandInWithTheSystemServerKept)
{
    auto read = [](const wchar_t* subkey, const wchar_t* value) {
        wchar_t text[MAX_PATH + 1] = {};
        DWORD size = sizeof(text) - sizeof(wchar_t);
        std::wstring key = std::wstring(L"CLSID\\{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}") + subkey;
        RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size);
        return std::wstring(text);
    };
    const std::wstring server = read(L"\\InprocServer32", nullptr);
    EXPECT_NE(std::wstring::npos, server.find(L"StandInMux.dll")) << "served by " << server.c_str();
    EXPECT_NE(std::wstring::npos, read(L"", L"SystemServer").find(L"qcap.dll"));
}

// An existing file of 10000 bytes of 0xEE; 3000 bytes written at offsets 0 and
// 1000. Mode 0 keeps the rest of the old file, AM_FILE_OVERWRITE leaves only
// what was written.
TEST_F(WriterTest, ModeDecidesWhetherTheOldTailStays)
{
    struct Case {
        DWORD mode;
        size_t expectedSize;
    } cases[] = {{0, 10000}, {AM_FILE_OVERWRITE, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TearDown();
        SetUp();
        PutFile(std::vector<uint8_t>(10000, 0xEE));
        ASSERT_EQ(S_OK, Build(c.mode));
        ASSERT_EQ(S_OK, WriteAt(1000, std::vector<uint8_t>(2000, 0x22)));
        ASSERT_EQ(S_OK, WriteAt(0, std::vector<uint8_t>(1000, 0x11)));
        ASSERT_EQ(S_OK, control_->Stop());
        const std::vector<uint8_t> file = FileBytes();
        ASSERT_EQ(c.expectedSize, file.size());
        EXPECT_EQ(0x11, file[0]);
        EXPECT_EQ(0x11, file[999]);
        EXPECT_EQ(0x22, file[1000]);
        EXPECT_EQ(0x22, file[2999]);
        if (c.expectedSize > 3000) {
            EXPECT_EQ(0xEE, file[3000]);
            EXPECT_EQ(0xEE, file.back());
        }
    }
}

TEST_F(WriterTest, FailedWriteFailsTheSampleAndAbortsTheGraphOnce)
{
    ASSERT_EQ(S_OK, Build(AM_FILE_OVERWRITE));
    ASSERT_EQ(S_OK, WriteAt(0, std::vector<uint8_t>(16, 0x11)));
    // No volume holds a byte at 2^62.
    EXPECT_TRUE(FAILED(WriteAt(REFERENCE_TIME(1) << 62, std::vector<uint8_t>(16, 0x22))));
    EXPECT_TRUE(FAILED(WriteAt(REFERENCE_TIME(1) << 62, std::vector<uint8_t>(16, 0x33))));
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(S_OK, graph_.QueryTo(events));
    int aborts = 0;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_ERRORABORT) {
            ++aborts;
            EXPECT_TRUE(FAILED(HRESULT(p1)));
        }
        (void)events->FreeEventParams(code, p1, p2);
    }
    EXPECT_EQ(1, aborts);
}

TEST_F(WriterTest, FileThatCannotBeOpenedFailsThePause)
{
    path_ += "\\no such folder\\x.bin";
    EXPECT_TRUE(FAILED(Build(0)));
}

}  // namespace
