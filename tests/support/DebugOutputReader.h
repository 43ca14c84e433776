// Reads what processes of the session write with OutputDebugString, as a
// debug-output viewer does on Windows: through the shared buffer
// "DBWIN_BUFFER" and its two events. Only one reader can be active at a time
// in a session (a second one would share the buffer), so tests that use it run
// where nothing else does, for example in a Wine prefix of their own.
#pragma once
#include <windows.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class DebugOutputReader {
public:
    DebugOutputReader();
    ~DebugOutputReader();
    DebugOutputReader(const DebugOutputReader&) = delete;
    DebugOutputReader& operator=(const DebugOutputReader&) = delete;

    // False when the buffer or its events could not be made (another reader).
    bool Listening() const { return listening_; }
    // The lines written so far by the process with the id (0: by any process).
    std::vector<std::string> Lines(DWORD pid = 0) const;

private:
    void Read();

    struct Line {
        DWORD pid;
        std::string text;
    };
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    HANDLE bufferReady_ = nullptr;
    HANDLE dataReady_ = nullptr;
    HANDLE stop_ = nullptr;
    bool listening_ = false;
    std::thread thread_;
    mutable std::mutex lock_;  // guards lines_ between the reading thread and Lines
    std::vector<Line> lines_;
};

}  // namespace testsupport
