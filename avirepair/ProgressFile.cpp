#include "ProgressFile.h"

namespace avirepair {

ProgressFile::ProgressFile(FileAccess& file, AviRepair::Progress* progress)
    : file_(file), progress_(progress), total_(file.Size()), step_(total_ / 1000 + 1)
{}

uint64_t ProgressFile::Size()
{
    return file_.Size();
}

bool ProgressFile::ReadAt(uint64_t pos, void* data, size_t length)
{
    const bool ok = file_.ReadAt(pos, data, length);
    if (ok) Tell(pos + length);
    return ok;
}

bool ProgressFile::WriteAt(uint64_t pos, const void* data, size_t length)
{
    return file_.WriteAt(pos, data, length);
}

bool ProgressFile::Truncate(uint64_t size)
{
    return file_.Truncate(size);
}

bool ProgressFile::Flush()
{
    return file_.Flush();
}

void ProgressFile::Finish()
{
    if (!progress_ || finished_) return;
    finished_ = true;
    progress_->Advanced(total_, total_);
}

// The walk goes forward through the file, so the furthest byte read is how far
// it has got. A thousandth of the file at a time keeps the calls few on files
// of many small chunks.
void ProgressFile::Tell(uint64_t end)
{
    if (!progress_ || finished_ || end <= done_) return;
    done_ = end < total_ ? end : total_;
    if (done_ - told_ < step_ || done_ == total_) return;
    told_ = done_;
    progress_->Advanced(done_, total_);
}

}  // namespace avirepair
