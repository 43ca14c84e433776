// A file seen through the walk of a repair: passes every operation on and tells
// a progress how far into the file the reads have got.
#pragma once
#include <cstdint>
#include "AviRepair.h"
#include "FileAccess.h"

namespace avirepair {

class ProgressFile : public FileAccess {
public:
    // progress may be null: the file then only passes the operations on.
    ProgressFile(FileAccess& file, AviRepair::Progress* progress);

    uint64_t Size() override;
    bool ReadAt(uint64_t pos, void* data, size_t length) override;
    bool WriteAt(uint64_t pos, const void* data, size_t length) override;
    bool Truncate(uint64_t size) override;
    bool Flush() override;

    // The whole file is done: tells the progress so once, whatever was read.
    void Finish();

private:
    void Tell(uint64_t done);

    FileAccess& file_;
    AviRepair::Progress* progress_;
    uint64_t total_;
    uint64_t step_;      // the least advance worth telling: a thousandth of the file
    uint64_t done_ = 0;  // the furthest byte read
    uint64_t told_ = 0;  // what the progress was last told
    bool finished_ = false;
};

}  // namespace avirepair
