// The Sample Grabber's callback for one still at a time: armed before the graph
// runs, it copies the first sample that arrives after that and signals. Nothing
// older than the arming can come through it, whatever the grabber keeps in its
// own buffer.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <qedit.h>
#include "common/Owners.h"
#include <atomic>
#include <vector>

class CStillCallback : public ISampleGrabberCB {
public:
    CStillCallback();
    virtual ~CStillCallback();

    // IUnknown: the owner holds the first reference.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // ISampleGrabberCB: SampleCB (mode 0) takes the sample when armed.
    STDMETHODIMP SampleCB(double sampleTime, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

    // Forgets any earlier sample and waits for the next one.
    void Arm();
    // True once a sample arrived within ms; it is then in Frame().
    bool Wait(DWORD ms);
    void Disarm();
    // The sample's bytes; valid until the next Arm. Empty when the copy failed.
    const std::vector<BYTE>& Frame() const { return Bytes; }

private:
    std::atomic<ULONG> Refs{1};
    std::atomic<bool> Armed{false};
    UniqueHandle Arrived;
    std::vector<BYTE> Bytes;  // written by the streaming thread only while armed
};
