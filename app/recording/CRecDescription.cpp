/*
 * Saves the connection types of a multiplexer's inputs as text beside a recording, and reads that
 * text back. Write gathers one entry per connected input, flushes the text to disk and remembers
 * its path, which Remove later uses to delete the file. Read and Exists are static and depend only
 * on the recording's name, so they work without the object that wrote it.
 */
#include "recording/CRecDescription.h"
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include "common/Owners.h"
#include "common/Trace.h"
#include "graph/Pins.h"

using avirepair::MediaType;
using avirepair::RecordingInfo;

namespace {

std::string GuidText(const GUID& guid)
{
    WCHAR wide[64] = {};
    char text[64] = {};
    StringFromGUID2(guid, wide, 64);
    // Narrowing by cast loses nothing, since the braced hexadecimal form is plain ASCII; stopping
    // at 63 keeps the terminating zero.
    for (int i = 0; i < 63 && wide[i]; ++i) text[i] = char(wide[i]);
    return text;
}

// The frame time and the sampling rate, as the format blocks give them.
void TakeRates(const AM_MEDIA_TYPE& mt, RecordingInfo& info)
{
    // The first non-zero frame time wins. VIDEOINFOHEADER2 has the same leading fields up to
    // AvgTimePerFrame, so one cast serves both formats.
    if (mt.majortype == MEDIATYPE_Video && !info.frameTime &&
        (mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2) &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat)
        info.frameTime = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    // A 16-byte PCMWAVEFORMAT block is enough, because nSamplesPerSec lies before the cbSize field
    // that it lacks.
    if (mt.majortype == MEDIATYPE_Audio && !info.sampleRate && mt.formattype == FORMAT_WaveFormatEx &&
        mt.cbFormat >= sizeof(PCMWAVEFORMAT) && mt.pbFormat)
        info.sampleRate = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec;
}

}  // namespace

std::string CRecDescription::PathFor(const std::string& recording)
{
    return recording + ".info";
}

bool CRecDescription::Write(const char* recording, IBaseFilter* mux)
{
    // Cleared first, so that after a failed write Remove has nothing to delete.
    Path.clear();
    RecordingInfo info;
    Pins::ForEachConnected(mux, PINDIR_INPUT, [&](IPin* pin, IPin*) {
        AM_MEDIA_TYPE mt = {};
        if (FAILED(pin->ConnectionMediaType(&mt))) return false;
        MediaType type{GuidText(mt.majortype), GuidText(mt.subtype), GuidText(mt.formattype), {}};
        // Copied before FreeMediaType releases the block.
        if (mt.pbFormat) type.format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
        TakeRates(mt, info);
        FreeMediaType(mt);
        info.streams.push_back(std::move(type));
        return false;
    });
    const std::string text = info.Text(), path = PathFor(recording);
    UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.Get())) {
        TraceFailure("the recording's description cannot be written", HRESULT_FROM_WIN32(GetLastError()));
        // The file was opened without sharing, so it must be closed before it can be deleted.
        file.Reset();
        (void)DeleteFileA(path.c_str());
        return false;
    }
    Path = path;
    return true;
}

void CRecDescription::Remove()
{
    if (Path.empty()) return;
    if (!DeleteFileA(Path.c_str()))
        TraceFailure("the recording's description stays", HRESULT_FROM_WIN32(GetLastError()));
    // Forgotten even when the deletion failed; a second call does nothing.
    Path.clear();
}

bool CRecDescription::Exists(const std::string& recording)
{
    return GetFileAttributesA(PathFor(recording).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CRecDescription::Read(const std::string& recording, RecordingInfo& info)
{
    UniqueHandle file(CreateFileA(PathFor(recording).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    // A description is a few kilobytes; anything much larger is no description.
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    // A longer file is cut at 1,048,576 bytes, and Parse judges what was read.
    if (!ReadFile(file.Get(), &text[0], DWORD(text.size()), &read, nullptr)) return false;
    text.resize(read);
    return info.Parse(text);
}
