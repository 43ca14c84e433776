// The test configuration of the stand-ins: registry key
// HKCU\Software\Vireska\TestRig (see README.md). Read when the DLL registers
// (which devices are listed) and when a device is created (how it behaves).
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct BoardConfig {
    std::wstring name;       // FriendlyName in the video input category
    bool previewPin = true;  // false: capture pin only
    bool crossbar = true;
    bool tuner = true;
    bool answer486 = false;     // a 640 x 480 request gets 720 x 486
    bool hdyc = false;          // HDYC instead of UYVY
    bool hdycInForce = false;   // UYVY capabilities, but the format set is kept in HDYC
    bool noFrames = false;      // connects and runs, but delivers no frame (no signal)
    bool droppedFrames = true;  // false: no IAMDroppedFrames on the filter or its pins
    // The filter's own IAMDroppedFrames counts apart from its capture pin's
    // (FilterCountsAhead more of each), as a board counting all its streams may.
    bool filterCountsApart = false;
    DWORD runDelayMs = 0;  // the first frame after each Run comes this late (a board locking on)
    // IAMBufferNegotiation on the capture pin: honoured, ignored (granted as if
    // nothing was suggested, as some drivers do), or not offered.
    enum class Negotiation { Honoured, Ignored, None } negotiation = Negotiation::Honoured;
    bool syncMarks = false;  // a marker on the frame of every whole second of stream time
};

struct AudioConfig {
    std::wstring name;
    bool rate44100 = true;
    bool rate48000 = true;
    bool streamConfig = true;  // false: no IAMStreamConfig on the capture pin
    BoardConfig::Negotiation negotiation = BoardConfig::Negotiation::Honoured;
    bool syncMarks = false;  // a click at every whole second of stream time
    // Each buffer goes out ahead of the time it covers (the default, for Wine's
    // DirectSound renderer); false: after it, as from a sound card.
    bool deliverAhead = true;
    // IAMDroppedFrames on the filter, with counts of its own that stay
    // AudioCountsAhead (delivered and lost alike).
    bool droppedFrames = false;
};

// What the counters of a variant that counts apart are ahead of the board's
// capture pin, so that no count of theirs is ever the pin's.
constexpr LONG FilterCountsAhead = 70000;
constexpr LONG AudioCountsAhead = 50000;

class CTestRigConfig {
public:
    virtual ~CTestRigConfig() = default;

    static const wchar_t* KeyPath() { return L"Software\\Vireska\\TestRig"; }

    // Reads the key (missing key or values: the defaults: one board with preview
    // pin, crossbar and tuner; one audio device with both rates).
    static CTestRigConfig Load();

    int BoardCount() const { return boards_; }
    // index: 0 for the first board. Value "<Name><n>" (n = index + 1) overrides
    // "<Name>" for that board.
    BoardConfig Board(int index) const;
    const std::vector<AudioConfig>& AudioDevices() const { return audio_; }

    // Frames a test asked the boards to drop (value InjectDrops); the value is
    // removed as it is read, so each request is served once.
    static LONG TakeInjectedDrops();
    // A switch a test flips while the program runs (read at each call): Unplug
    // (1 while the boards are unplugged), TeeRefusesCapture.
    static bool LiveFlag(const wchar_t* name);

    // Parses an AudioDevices list: entries separated by ',', each "kind" or
    // "kind:friendly name"; kind is both, 48, 44, noconfig, mx or mx2.
    static std::vector<AudioConfig> ParseAudioList(const std::wstring& list);

private:
    bool Flag(const wchar_t* name, int index, bool fallback) const;
    DWORD Number(const wchar_t* name, int index, DWORD fallback) const;
    std::wstring Text(const wchar_t* name, int index, const std::wstring& fallback) const;

    HKEY key_ = nullptr;  // open only inside Load
    int boards_ = 1;
    std::vector<BoardConfig> boardList_;
    std::vector<AudioConfig> audio_;
};
