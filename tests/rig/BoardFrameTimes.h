// When the board captured each frame, for a benchmark in another process of the
// same prefix: the board writes, per pin kind, the performance-counter time at
// which a frame's slot began (the start of its time stamp), keyed by the frame
// number its tag strip carries. A reader that sees frame f on the screen looks
// up when f was captured. The counter is the machine's, so both sides share it.
#pragma once
#include <windows.h>
#include <cstdint>

namespace board {

struct FrameTimes {
    static constexpr uint32_t Slots = 1024;
    static constexpr const wchar_t* Name = L"Local\\VireskaBoardFrameTimes";

    struct Entry {
        volatile LONG frame;        // the tag's frame number, -1 before any
        volatile LONGLONG counter;  // QueryPerformanceCounter at the slot's start
    };
    struct Table {
        Entry pins[2][Slots];  // [0] capture pin, [1] preview pin
    };

    // The table, made on first use; nullptr when it cannot be mapped.
    static Table* Open()
    {
        HANDLE map =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Table), Name);
        if (!map) return nullptr;
        const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
        // The mapping stays for the process's life: the table outlives any one pin.
        auto* table = static_cast<Table*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Table)));
        if (table && made)
            for (auto& pin : table->pins)
                for (Entry& e : pin) e.frame = -1;
        return table;
    }

    static void Publish(Table* table, bool preview, uint32_t frame, LONGLONG counter)
    {
        if (!table) return;
        Entry& e = table->pins[preview ? 1 : 0][frame % Slots];
        e.frame = -1;  // a reader never pairs a frame with another's time
        e.counter = counter;
        InterlockedExchange(&e.frame, static_cast<LONG>(frame));
    }

    // The counter at which frame was captured by that pin kind, or 0.
    static LONGLONG Lookup(const Table* table, bool preview, uint32_t frame)
    {
        if (!table) return 0;
        const Entry& e = table->pins[preview ? 1 : 0][frame % Slots];
        if (e.frame != static_cast<LONG>(frame)) return 0;
        const LONGLONG counter = e.counter;
        return e.frame == static_cast<LONG>(frame) ? counter : 0;
    }
};

}  // namespace board
