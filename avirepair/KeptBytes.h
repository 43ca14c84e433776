// The bytes a repair is about to overwrite, kept in a file of their own until
// the repair is done. A repair cut off half-way leaves them there; the next
// repair writes them back first and so starts again from the file as it was.
// Whole 4 KiB blocks are kept: a write cut off by a power failure can spoil
// the rest of the block it was writing.
#pragma once
#include <cstdint>
#include <vector>
#include "FileAccess.h"
#include "RepairPlan.h"

namespace avirepair {

class KeptBytes {
public:
    // Keeps the blocks under every edit and the block the file ends in, the
    // file's length, the longest the repair makes it (repairedLength) and a
    // checksum of a block the repair never writes; returns once they are on disk.
    static bool Keep(FileAccess& file, FileAccess& keep, const std::vector<Edit>& edits,
                     uint64_t repairedLength);

    enum class Result { None, Restored, OtherFile, Failed };
    // When keep holds kept bytes of this file: writes them back, gives the
    // file its kept length, and empties keep. OtherFile: the file's length or
    // its unwritten block is not what the repair left, so it changed since;
    // nothing is written and keep stays.
    static Result Restore(FileAccess& file, FileAccess& keep);
    static bool Present(FileAccess& keep);
    // Empties keep: the repair is done.
    static bool Clear(FileAccess& keep);

    static constexpr uint64_t Block = 4096;

private:
    static bool Load(FileAccess& keep, std::vector<uint8_t>& body);
    static bool SameFile(FileAccess& file, const std::vector<uint8_t>& body);
};

}  // namespace avirepair
