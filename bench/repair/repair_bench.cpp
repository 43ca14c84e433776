// Time to repair a large unfinished recording: HD UYVY at 29.97 frames a second
// with 48 kHz stereo sound, in parts of 1 GiB, cut off inside a frame, as a
// crash leaves it. The file is real (every payload byte on disk), and the repair
// runs with the file out of the page cache, then again from the cache.
// Size in GB from VIRESKA_REPAIR_BENCH_GB (default 10); the file goes into the
// system's temporary folder and is deleted at the end.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "AviFixtures.h"
#include "AviRepair.h"

namespace {

using avirepair::FileAccess;

class PosixFile : public FileAccess {
public:
    explicit PosixFile(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT, 0644)) {}
    ~PosixFile() override
    {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    uint64_t Size() override { return uint64_t(lseek(fd_, 0, SEEK_END)); }
    bool ReadAt(uint64_t pos, void* data, size_t n) override
    {
        reads++;
        return pread(fd_, data, n, off_t(pos)) == ssize_t(n);
    }
    bool WriteAt(uint64_t pos, const void* data, size_t n) override
    {
        for (size_t done = 0; done < n;) {
            const ssize_t w = pwrite(fd_, static_cast<const char*>(data) + done, n - done, off_t(pos + done));
            if (w <= 0) return false;
            done += size_t(w);
        }
        return true;
    }
    bool Truncate(uint64_t size) override { return ftruncate(fd_, off_t(size)) == 0; }
    bool Flush() override { return fdatasync(fd_) == 0; }
    // Drops the file's pages from the cache, so the next reads go to the disk.
    void Uncache()
    {
        fdatasync(fd_);
        posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    }
    uint64_t reads = 0;

private:
    int fd_;
};

struct Recording {
    uint64_t cut = 0, frames = 0, chunks = 0, parts = 1;
    std::vector<uint8_t> head;        // the header as the recording left it
    std::vector<uint64_t> partHeads;  // 'RIFF' of the later parts
};

void Chunk(PosixFile& f, uint64_t& pos, uint32_t id, const std::vector<uint8_t>& payload, size_t size)
{
    uint8_t h[8];
    avirepair::Put32(h, id);
    avirepair::Put32(h + 4, uint32_t(size));
    f.WriteAt(pos, h, 8);
    f.WriteAt(pos + 8, payload.data(), size);
    pos += 8 + avirepair::PadToWord(size);
}

Recording Write(PosixFile& f, uint64_t bytes)
{
    avitest::CraftOptions o;
    o.frames = 0;
    o.width = 1920;
    o.height = 1080;
    o.indexCapacity = 256;
    const avitest::CraftedAvi header(o);
    Recording r;
    r.head = header.bytes;
    f.WriteAt(0, header.bytes.data(), header.bytes.size());
    uint64_t pos = header.bytes.size(), partStart = 0;
    const size_t frame = size_t(header.FrameBytes()), audio = 6404;  // 48000 * 4 / 29.97
    std::vector<uint8_t> payload(frame, 0x80);
    while (pos < bytes) {
        if (pos - partStart > (1ull << 30) - 2 * frame) {
            // A new part with placeholder sizes, as the multiplexer starts it.
            partStart = pos;
            r.partHeads.push_back(pos);
            uint8_t h[24] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', 'X',
                             'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
            f.WriteAt(pos, h, sizeof h);
            pos += sizeof h;
            ++r.parts;
        }
        Chunk(f, pos, avirepair::Fourcc("00db"), payload, frame);
        Chunk(f, pos, avirepair::Fourcc("01wb"), payload, audio);
        r.frames++;
        r.chunks += 2;
    }
    // The crash: half of one more frame.
    Chunk(f, pos, avirepair::Fourcc("00db"), payload, frame);
    r.cut = pos - frame / 2;
    f.Truncate(r.cut);
    return r;
}

// Back to the file the crash left: the old header and part headers, the old length.
void Unfinish(PosixFile& f, const Recording& r)
{
    f.WriteAt(0, r.head.data(), r.head.size());
    const uint8_t zeros[4] = {};
    for (uint64_t p : r.partHeads) {
        f.WriteAt(p + 4, zeros, 4);
        f.WriteAt(p + 16, zeros, 4);
    }
    f.Truncate(r.cut);
    f.Flush();
}

double RepairSeconds(PosixFile& f, PosixFile& keep, uint64_t& frames)
{
    const auto t0 = std::chrono::steady_clock::now();
    const avirepair::AviRepair::Report report = avirepair::AviRepair::Repair(f, keep);
    const auto t1 = std::chrono::steady_clock::now();
    if (report.outcome != avirepair::AviRepair::Outcome::Repaired) {
        std::fprintf(stderr, "repair failed\n");
        std::exit(1);
    }
    frames = report.frames;
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main()
{
    const char* gb = std::getenv("VIRESKA_REPAIR_BENCH_GB");
    const uint64_t bytes = uint64_t((gb ? std::atof(gb) : 10.0) * 1e9);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vireska-repair-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        PosixFile file((dir / "Cap20260101000000.avi").string()), keep((dir / "keep").string());
        if (!file.Ok() || !keep.Ok()) return 1;
        const auto w0 = std::chrono::steady_clock::now();
        const Recording r = Write(file, bytes);
        const double writeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        std::printf("unfinished file: %.2f GB, %llu parts, %llu chunks (written in %.1f s)\n", r.cut / 1e9,
                    (unsigned long long)r.parts, (unsigned long long)r.chunks, writeSeconds);

        uint64_t frames = 0, coldReads = 0;
        double cold[3], warm[3];
        for (int i = 0; i < 3; ++i) {
            Unfinish(file, r);
            file.Uncache();
            file.reads = 0;
            cold[i] = RepairSeconds(file, keep, frames);
            coldReads = file.reads;
            Unfinish(file, r);
            warm[i] = RepairSeconds(file, keep, frames);
        }
        std::sort(cold, cold + 3);
        std::sort(warm, warm + 3);
        std::printf(
            "repair, file not in the page cache: %.3f s (median of 3; %llu reads, %llu frames kept)\n",
            cold[1], (unsigned long long)coldReads, (unsigned long long)frames);
        std::printf("repair, file in the page cache:     %.3f s (median of 3)\n", warm[1]);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
