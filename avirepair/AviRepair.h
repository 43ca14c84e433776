// Finding and repairing an AVI file whose recording never reached its end: the
// sizes of its parts and movie lists, its frame counts and its indexes are
// rebuilt from the chunks on disk. Every complete chunk stays where it is.
#pragma once
#include <cstdint>
#include "AviHeader.h"
#include "FileAccess.h"
#include "RecordingInfo.h"

namespace avirepair {

class AviRepair {
public:
    enum class State {
        NotAvi,    // not a RIFF AVI file
        NoHeader,  // ends inside its header: holds no frame
        Finished,
        Unfinished,
    };
    // Reads the header and the part sizes only; changes nothing. keep is the
    // file of bytes kept by a repair (null when there is none): a repair that
    // was cut off leaves the file unfinished whatever its header says. With
    // the recording's description (info), a file whose header is zero or a
    // placeholder is unfinished when a header can be rebuilt for it.
    static State Inspect(FileAccess& file, FileAccess* keep, const RecordingInfo* info = nullptr);

    enum class Outcome {
        Repaired,
        NotNeeded,     // not an unfinished AVI file
        Unrepairable,  // bytes that are no chunk, or an index or part that cannot hold the data
        Failed,        // a read or write failed; what is on disk is still whole
    };
    struct Report {
        Outcome outcome = Outcome::Failed;
        uint64_t frames = 0;  // video frames of the repaired file
    };
    // Told how far a repair has got through its file, on the repairing thread:
    // done grows, at most about a thousand calls per file, and the last call of a
    // repair that walked the file has done == total (the file's size).
    class Progress {
    public:
        virtual void Advanced(uint64_t done, uint64_t total) = 0;

    protected:
        ~Progress() = default;
    };

    // Crash-safe: the torn last chunk is cut, the bytes to be overwritten go
    // into keep, the new index data behind the last complete chunk, the header
    // fields after it and the first part's size last; keep is emptied when the
    // job is done (the caller may then delete it). progress may be null. With
    // the recording's description (info), a header that is zero or a
    // placeholder is rebuilt in the bytes before the movie data.
    static Report Repair(FileAccess& file, FileAccess& keep, Progress* progress = nullptr,
                         const RecordingInfo* info = nullptr);

private:
    static bool IsFinished(FileAccess& file, const AviHeader& header);
};

}  // namespace avirepair
