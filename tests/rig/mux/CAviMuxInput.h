// Input pins "Input 01", "Input 02", ... of the stand-in AVI Mux: one stream each.
// Video with a VIDEOINFOHEADER or VIDEOINFOHEADER2 (UYVY, YUY2, RGB or any
// compressed FOURCC such as MJPG), audio with a WAVEFORMATEX (PCM or compressed,
// such as IMA ADPCM). Every sample goes to the file as it arrives.
//
// m_Stream and m_Timeline are set by the mux under its file lock when a file
// begins and used under the same lock on the streaming thread.
#pragma once
#include "CAviFile.h"
#include "Streaming.h"

class CAviMux;

class CAviMuxInput : public CBaseInputPin {
public:
    CAviMuxInput(CAviMux* mux, HRESULT* phr, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;

    // The file's description of the connected stream.
    AviStreamDesc Describe() const;
    // Uncompressed video and all audio: every chunk is a key frame.
    bool AlwaysKey() const;
    int Stream() const { return m_Stream; }
    void SetStream(int stream) { m_Stream = stream; }
    // Video: 100-ns frame time of the connection (0 when unknown).
    REFERENCE_TIME FrameTime() const;

    // Where the stream stands on the file's time line.
    struct Timeline {
        bool begun = false;        // a sample has been written
        bool timed = false;        // the first sample had time stamps
        REFERENCE_TIME first = 0;  // its start time
        bool counted = false;      // the first sample had media times (frame numbers)
        LONGLONG firstFrame = 0;   // its media start
        uint64_t frames = 0;       // video chunks written, empty ones included
    };
    Timeline& Line() { return m_Timeline; }

private:
    Timeline m_Timeline;
    CAviMux* m_pMux;
    int m_Stream = -1;
};
