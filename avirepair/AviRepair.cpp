#include "AviRepair.h"
#include <algorithm>
#include "AviScan.h"
#include "HeaderRebuild.h"
#include "KeptBytes.h"
#include "ProgressFile.h"
#include "RepairPlan.h"
#include "RiffBytes.h"

namespace avirepair {

AviRepair::State AviRepair::Inspect(FileAccess& file, FileAccess* keep, const RecordingInfo* info)
{
    if (keep && KeptBytes::Present(*keep)) return State::Unfinished;
    AviHeader header;
    const AviHeader::Result read = header.Read(file);
    if (read == AviHeader::Result::Ok) return IsFinished(file, header) ? State::Finished : State::Unfinished;
    HeaderRebuild rebuild;
    if (info && rebuild.Make(file, *info) == HeaderRebuild::Result::Ok) return State::Unfinished;
    return read == AviHeader::Result::NotAvi ? State::NotAvi : State::NoHeader;
}

// Finished: the parts follow each other to the end of the file, each within
// its size, an index tells where the frames of the last part are, and the
// header's total agrees with its index.
bool AviRepair::IsFinished(FileAccess& file, const AviHeader& header)
{
    const uint64_t size = file.Size();
    const uint64_t riffEnd = 8ull + header.riffSize;
    const uint64_t movieEnd = header.moviPos + 8 + header.moviSize;
    if (riffEnd > size || movieEnd > riffEnd) return false;

    bool legacyIndex = false;
    uint8_t h[12];
    const uint64_t idx1Pos = PadToWord(movieEnd);
    if (idx1Pos + 8 <= riffEnd && file.ReadAt(idx1Pos, h, 8))
        legacyIndex = Get32(h) == cc::idx1 && idx1Pos + 8 + Get32(h + 4) <= riffEnd;

    uint64_t lastPart = 0;
    for (uint64_t pos = riffEnd; pos < size && PadToWord(pos) < size;) {
        pos = PadToWord(pos);
        if (pos + 12 > size || !file.ReadAt(pos, h, 12)) return false;
        if (Get32(h) != cc::RIFF || Get32(h + 8) != cc::AVIX) return false;
        if (pos + 8 + Get32(h + 4) > size || Get32(h + 4) < 4) return false;
        lastPart = pos;
        pos += 8 + Get32(h + 4);
    }

    // The super indexes: does one of them reach into the last part?
    bool anySuperIndex = false, lastPartIndexed = false;
    for (const StreamHeader& s : header.streams) {
        if (!s.indxOffset) continue;
        anySuperIndex = true;
        for (uint32_t i = 0; i < std::min(s.indxInUse, s.indxCapacity); ++i)
            lastPartIndexed |= Get64(&header.list[s.indxOffset + 24 + 16 * i]) >= lastPart;
    }
    // A header rewritten only in part: the total at its end does not match its index.
    const int video = header.VideoStream();
    if (video >= 0 && header.streams[video].indxOffset && header.dmlhOffset) {
        const StreamHeader& v = header.streams[video];
        uint64_t indexed = 0;
        for (uint32_t i = 0; i < std::min(v.indxInUse, v.indxCapacity); ++i)
            indexed += Get32(&header.list[v.indxOffset + 36 + 16 * i]);
        if (v.indxInUse > 0 && indexed != Get32(&header.list[header.dmlhOffset])) return false;
    }
    if (lastPart == 0) return legacyIndex || lastPartIndexed;
    return !anySuperIndex || lastPartIndexed;
}

AviRepair::Report AviRepair::Repair(FileAccess& file, FileAccess& keep, Progress* progress,
                                    const RecordingInfo* info)
{
    Report report;
    const KeptBytes::Result restored = KeptBytes::Restore(file, keep);
    if (restored == KeptBytes::Result::Failed || restored == KeptBytes::Result::OtherFile) return report;

    AviHeader header;
    HeaderRebuild rebuild;
    const bool readable = header.Read(file) == AviHeader::Result::Ok;
    if (readable && IsFinished(file, header)) {
        report.outcome = Outcome::NotNeeded;
        return report;
    }
    if (!readable) {
        switch (info ? rebuild.Make(file, *info) : HeaderRebuild::Result::NoMovie) {
        case HeaderRebuild::Result::Ok:
            break;
        case HeaderRebuild::Result::Failed:
            return report;
        case HeaderRebuild::Result::NoMovie:
            report.outcome = Outcome::NotNeeded;
            return report;
        default:
            report.outcome = Outcome::Unrepairable;
            return report;
        }
        RebuiltView view(file, rebuild.bytes);
        if (header.Read(view) != AviHeader::Result::Ok) {
            report.outcome = Outcome::Unrepairable;
            return report;
        }
    }
    // The walk over the chunks is what takes long: one read per chunk.
    AviScan scan;
    ProgressFile walked(file, progress);
    if (!scan.Run(walked, header)) return report;
    walked.Finish();
    RepairPlan plan;
    if (scan.end == AviScan::End::Garbage || plan.Make(header, scan) != RepairPlan::Result::Ok) {
        report.outcome = Outcome::Unrepairable;
        return report;
    }
    // A rebuilt header goes in whole where the header list alone would.
    if (!readable)
        for (Edit& e : plan.edits)
            if (e.pos == header.listPos && e.bytes.size() == header.list.size()) {
                std::vector<uint8_t> head = rebuild.bytes;
                std::copy(e.bytes.begin(), e.bytes.end(), head.begin() + ptrdiff_t(header.listPos));
                e = Edit{0, std::move(head)};
                break;
            }

    // 1. The torn chunk goes, then the bytes that the next steps overwrite are kept.
    if (!file.Truncate(plan.writePos) || !file.Flush() ||
        !KeptBytes::Keep(file, keep, plan.edits, plan.fileEnd))
        return report;
    // 2. The new index data behind the last complete chunk.
    if (!file.WriteAt(plan.writePos, plan.tail.data(), plan.tail.size()) || !file.Flush()) return report;
    // 3. The header list, then the part sizes; the first part's size last.
    for (size_t i = 0; i < plan.edits.size(); ++i) {
        const Edit& e = plan.edits[i];
        if (i + 1 == plan.edits.size() && !file.Flush()) return report;
        if (!file.WriteAt(e.pos, e.bytes.data(), e.bytes.size())) return report;
    }
    // 4. Done: the kept bytes go.
    if (!file.Flush() || !KeptBytes::Clear(keep)) return report;
    report.outcome = Outcome::Repaired;
    report.frames = plan.frames;
    return report;
}

}  // namespace avirepair
