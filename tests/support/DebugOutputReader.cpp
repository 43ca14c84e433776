/*
 * Runs the reading side of the debug-output handshake on its own thread: signal that the buffer is
 * free, wait for text or for the stop event, copy the text out, repeat. The constructor starts
 * that thread only if the buffer-ready event is new and the other objects exist. Lines copies from
 * the list the thread fills, under the same mutex, and the destructor joins the thread before it
 * unmaps the view the thread reads.
 */
#include "support/DebugOutputReader.h"

namespace testsupport {

namespace {

// The layout of the shared buffer: the writer's process id, then the text.
struct DbWinBuffer {
    DWORD pid;
    char text[4096 - sizeof(DWORD)];
};

}  // namespace

DebugOutputReader::DebugOutputReader()
{
    bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
    // Opening an existing event also yields a handle, so only the last error, read before another
    // call can change it, reveals another reader.
    const bool first = bufferReady_ && GetLastError() != ERROR_ALREADY_EXISTS;
    dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DbWinBuffer),
                                  "DBWIN_BUFFER");
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    listening_ = first && dataReady_ && view_ && stop_;
    if (listening_) thread_ = std::thread([this] { Read(); });
}

DebugOutputReader::~DebugOutputReader()
{
    if (thread_.joinable()) {
        SetEvent(stop_);
        thread_.join();
    }
    if (view_) UnmapViewOfFile(view_);
    for (HANDLE h : {mapping_, bufferReady_, dataReady_, stop_})
        if (h) CloseHandle(h);
}

void DebugOutputReader::Read()
{
    const auto* buffer = static_cast<const DbWinBuffer*>(view_);
    const HANDLE waits[] = {dataReady_, stop_};
    for (;;) {
        SetEvent(bufferReady_);
        // If both events are set, the lower index wins, so announced text is stored before the
        // stop is seen.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
        Line line = {buffer->pid, std::string(buffer->text, strnlen(buffer->text, sizeof(buffer->text)))};
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(std::move(line));
    }
}

std::vector<std::string> DebugOutputReader::Lines(DWORD pid) const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> texts;
    for (const Line& l : lines_)
        if (pid == 0 || l.pid == pid) texts.push_back(l.text);
    return texts;
}

}  // namespace testsupport
