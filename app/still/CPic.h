// Still pictures: the frame the preview shows, grabbed from the graph by a
// Sample Grabber in front of a Null Renderer (through a callback armed for each
// still, never from the grabber's own buffer), converted to RGB with the
// preview's adjustments and written as BMP or JPEG in PicPath.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <qedit.h>
#include "common/ComPtr.h"
#include "still/CStillCallback.h"
#include "StillSteps.h"
#include <memory>
#include <string>

class CMenu;

// mingw-w64's qedit.h declares the interfaces but not these two classes; its
// strmiids library defines them.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

class CPic {
public:
    CPic();
    virtual ~CPic();

    // Arms the callback for the next sample; the graph must be stopped.
    void ArmForStill();
    // Waits for the sample that came after ArmForStill (bounded from now: call it
    // once the graph runs), then converts, adjusts and writes it.
    void GrabAndSave();

    // The steps after the sample has arrived: the UYVY frame described by
    // header into the file named by the local time. False when nothing was
    // saved (the user has been told why).
    bool SaveFrame(const BYTE* sample, size_t bytes, const BITMAPINFOHEADER& header);

    // Both filters exist; otherwise the command must not run, and the user
    // hears so once.
    bool CanTakeStill();
    // PicPath joined with a file name fits the ANSI file functions; otherwise
    // the user is told and the command must not run.
    bool PathFits();

    // The longest wait for the sample once the graph runs: a board locks on to
    // its signal again after Stop and Run, which takes a few hundred ms on real
    // hardware, so seconds and a few frame times. A sample that comes ends the
    // wait at once.
    static DWORD WaitBoundMs(REFERENCE_TIME frameDuration);

    // The callback the grabber calls (null when it could not be set).
    ISampleGrabberCB* StillCallback() const { return pCallback.Get(); }

    // While the graph is cut for a still, messages wait: a message box's modal
    // loop must not run on a half-rewired graph. ShowHeld shows the first
    // message kept since HoldMessages and ends the holding.
    void HoldMessages() { Holding = true; }
    void ShowHeld();

    ComPtr<IBaseFilter> pNullRend;
    ComPtr<IBaseFilter> pSampGrab;
    ComPtr<ISampleGrabber> pGrabber;
    CMenu* pMenu;

private:
    CPic(const CPic&) = delete;
    CPic& operator=(const CPic&) = delete;

    bool FormPath(const char* ext, char* path, size_t size);
    bool WriteBmp(const char* path, const void* image, int width, int height, const BITMAPINFOHEADER& header);
    bool WriteJpegFile(const char* path, const BYTE* image, int width, int height);
    void Tell(const char* text);
    void TellPath(const char* text, const char* path, const std::string& detail = "");

    bool ToldMissing = false;
    // Holds the only sample a still may use: one that came after it was armed.
    ComPtr<CStillCallback> pCallback;
    bool Holding = false;
    std::string Held;
    // Kept from one still to the next: the first still allocates them, later
    // ones of the same size reuse them.
    picture::StillWorkspace Workspace;
};

// The JPEG writer with the process-wide quality JpgQ.
bool WriteJpeg(int width, int height, const char* path, const BYTE* image, std::string* error);
