// The description of a running recording, kept beside its file ("<file>.info")
// from its start to its clean end: the media types the multiplexer took, the
// frame time and the sampling rate. A file that has one was never finished by
// a clean stop, and the repair at the next start rebuilds a lost header from it.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <string>
#include "RecordingInfo.h"

class CRecDescription {
public:
    static std::string PathFor(const std::string& recording);

    // Writes the description of the streams connected to the multiplexer's
    // inputs, in their order, and returns once it is on the disk.
    bool Write(const char* recording, IBaseFilter* mux);
    // The recording ended cleanly: its description goes.
    void Remove();

    // False when there is none or it is no complete description.
    static bool Read(const std::string& recording, avirepair::RecordingInfo& info);
    static bool Exists(const std::string& recording);

private:
    std::string Path;  // the description written last, "" once removed
};
