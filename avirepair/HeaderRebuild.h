// The first part's header of a recording that a crash left with a header that
// is zero, unwritten or a placeholder, rebuilt from the recording's
// description. Where the movie list begins is found in the file; the new
// header fills the bytes before it, so no chunk moves.
#pragma once
#include <cstdint>
#include <vector>
#include "FileAccess.h"
#include "RecordingInfo.h"

namespace avirepair {

class HeaderRebuild {
public:
    enum class Result {
        Ok,
        Failed,       // a read failed
        NoMovie,      // no movie list and no chunk of the described streams
        Unsupported,  // a stream the description gives no file format for
        NoRoom,       // the movie data begins too early for a header
    };
    Result Make(FileAccess& file, const RecordingInfo& info);

    uint64_t moviPos = 0;        // the movie list's 'LIST'
    std::vector<uint8_t> bytes;  // the file's first moviPos + 12 bytes: RIFF 'AVI ',
                                 // header list, JUNK, the movie list's head with size 0

    // How far into the file the movie list is looked for.
    static constexpr uint64_t SearchLength = 16u << 20;

private:
    struct Stream {
        bool video = false;
        std::vector<uint8_t> strh, strf;
        uint32_t chunkId = 0;
        uint32_t width = 0, height = 0;
    };
    bool Describe(const RecordingInfo& info);
    bool FindMovie(FileAccess& file);
    bool IsChunkAt(const std::vector<uint8_t>& head, uint64_t fileSize, uint64_t pos) const;
    void Lay(uint32_t indexCapacity);
    bool Fill();

    std::vector<Stream> streams_;
    int64_t frameTime_ = 0;
};

// A file as it reads once the rebuilt header is in place; writes are refused.
class RebuiltView : public FileAccess {
public:
    RebuiltView(FileAccess& file, const std::vector<uint8_t>& head) : file_(file), head_(head) {}
    uint64_t Size() override { return file_.Size(); }
    bool ReadAt(uint64_t pos, void* data, size_t length) override;
    bool WriteAt(uint64_t, const void*, size_t) override { return false; }
    bool Truncate(uint64_t) override { return false; }
    bool Flush() override { return false; }

private:
    FileAccess& file_;
    const std::vector<uint8_t>& head_;
};

}  // namespace avirepair
