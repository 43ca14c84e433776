// What the still tests read back: picture files of a folder, BMP files field
// by field, a conversion of a UYVY frame done the plain way (double arithmetic
// per pixel, term by term), the program's message boxes, and the grabbed sample
// on its way to a still.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <qedit.h>
#include "common/HResult.h"
#include <cstdint>
#include <string>
#include <vector>

namespace stilltest {

// Names of the Pic* files of a folder, sorted.
std::vector<std::string> PicFiles(const std::string& dir);

struct Bmp {
    bool ok = false;
    size_t fileBytes = 0;
    uint32_t bfSize = 0, bfOffBits = 0, biSize = 0, biSizeImage = 0, biCompression = 0;
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> pixels;  // tight rows, bottom first, B G R
    const uint8_t* Px(int x, int yFromBottom) const { return &pixels[(size_t(yFromBottom) * width + x) * 3]; }
};
Bmp ReadBmp(const std::string& path);

// width x height UYVY (rows of 2 * width bytes, top first) to tight B, G, R
// rows, bottom first, with the BT.601 or BT.709 coefficients typed here.
std::vector<uint8_t> PlainConversion(const uint8_t* uyvy, int width, int height, bool bt709);

// Message boxes of this thread are read and closed with OK while one is alive.
class BoxCatcher {
public:
    BoxCatcher();
    ~BoxCatcher();
    std::vector<std::string> texts;
};

bool Contains(const std::vector<std::string>& texts, const char* part);

// A copy of the sample the program's grabber takes, caught on its way through to
// the program's own callback (put back at the end).
class FrameCatcher : public ISampleGrabberCB {
public:
    FrameCatcher(ISampleGrabber* grabber, ISampleGrabberCB* program) : grabber_(grabber), program_(program)
    {
        Ignore(grabber_->SetCallback(this, 0));
    }
    ~FrameCatcher() { Ignore(grabber_->SetCallback(program_, 0)); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) ? static_cast<ISampleGrabberCB*>(this)
                                                                      : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        ++calls;
        if (SUCCEEDED(sample->GetPointer(&data)) && data && frame.empty())
            frame.assign(data, data + sample->GetActualDataLength());
        return program_ ? program_->SampleCB(0, sample) : S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    int calls = 0;
    std::vector<uint8_t> frame;  // written on the streaming thread, read after the still

private:
    ISampleGrabber* grabber_;
    ISampleGrabberCB* program_;
};

}  // namespace stilltest

namespace stilltest {

// A JPEG file decoded by Debian's djpeg (run as a Unix program from Wine), as
// top-down R, G, B rows. Empty when djpeg failed.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* Px(int x, int yFromTop) const { return &rgb[(size_t(yFromTop) * width + x) * 3]; }
};
Decoded DecodeWithDjpeg(const std::string& jpegPath);

}  // namespace stilltest
