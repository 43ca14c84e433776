// The scan and the repair read files anyone can drop into the recording folder.
// Fed mutated, truncated and spliced files (and damaged kept-bytes files) from a
// seeded generator: no crash, no case longer than a second, and every write
// stays inside what the file may become (its own bytes and the index a repair
// appends). Half the cases come with the recording's description, sometimes
// with a format block cut short, so a lost header is rebuilt from it. The sanitizer build of the test command runs this under ASan and
// UBSan; VIRESKA_REPAIR_FUZZ_CASES sets the count (scripts/fuzz-repair.sh runs
// 100,000), VIRESKA_REPAIR_FUZZ_SEED the first seed.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <random>
#include "AviFixtures.h"
#include "AviRepair.h"
#include "KeptBytes.h"

using namespace avitest;
using avirepair::AviRepair;

namespace {

long EnvNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? value : fallback;
}

// A file in memory that fails the case when a write starts past its end (a
// gap) or reaches past the limit.
class BoundedFile : public MemoryFile {
public:
    BoundedFile(std::vector<uint8_t> bytes, uint64_t limit) : MemoryFile(std::move(bytes)), limit_(limit) {}
    bool WriteAt(uint64_t pos, const void* in, size_t n) override
    {
        if (pos > data.size() || pos + n > limit_) {
            ADD_FAILURE() << "write of " << n << " bytes at " << pos << ", file " << data.size() << ", limit "
                          << limit_;
            return false;
        }
        return MemoryFile::WriteAt(pos, in, n);
    }
    bool Truncate(uint64_t size) override
    {
        if (size > limit_) {
            ADD_FAILURE() << "file grown to " << size << ", limit " << limit_;
            return false;
        }
        return MemoryFile::Truncate(size);
    }

private:
    uint64_t limit_;
};

std::vector<std::vector<uint8_t>> Seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    CraftOptions plain;
    seeds.push_back(CraftedAvi(plain).bytes);
    CraftOptions parts;
    parts.frames = 80;
    parts.partLimit = 1500;
    seeds.push_back(CraftedAvi(parts).bytes);
    CraftOptions open = parts;
    open.closeAtSwitch = false;
    seeds.push_back(CraftedAvi(open).bytes);
    CraftOptions compressed;
    compressed.keyEvery = 5;
    compressed.audio = false;
    seeds.push_back(CraftedAvi(compressed).bytes);
    CraftOptions finished = parts;
    finished.finish = true;
    seeds.push_back(CraftedAvi(finished).bytes);
    return seeds;
}

// One damaged file: a seed cut, with bytes flipped, fields set to extremes,
// holes of zeros, or a splice of two seeds.
std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& seeds, std::mt19937_64& rng)
{
    auto pick = [&](uint64_t n) { return n ? uint64_t(rng() % n) : 0; };
    std::vector<uint8_t> f = seeds[pick(seeds.size())];
    const int steps = 1 + int(pick(4));
    for (int s = 0; s < steps && !f.empty(); ++s) {
        switch (pick(7)) {
        case 0:  // cut
            f.resize(size_t(pick(f.size() + 1)));
            break;
        case 1:  // flipped bytes
            for (int i = 1 + int(pick(16)); i > 0; --i) f[size_t(pick(f.size()))] ^= uint8_t(1 + pick(255));
            break;
        case 2: {  // a 32-bit field (a size, a count, an offset) at an extreme
            const uint32_t values[] = {0,
                                       1,
                                       0x7FFFFFFF,
                                       0x80000000,
                                       0xFFFFFFFF,
                                       uint32_t(rng()),
                                       uint32_t(f.size()),
                                       uint32_t(f.size() + 1)};
            if (f.size() >= 4) avirepair::Put32(&f[size_t(pick(f.size() - 3)) & ~size_t(3)], values[pick(8)]);
            break;
        }
        case 3: {  // a hole of zeros
            const size_t at = size_t(pick(f.size())),
                         n = size_t(std::min<uint64_t>(pick(8192), f.size() - at));
            std::fill(f.begin() + long(at), f.begin() + long(at + n), 0);
            break;
        }
        case 4: {  // a splice: this file's head, another's tail
            const std::vector<uint8_t>& other = seeds[pick(seeds.size())];
            const size_t head = size_t(pick(f.size() + 1)), tail = size_t(pick(other.size() + 1));
            f.resize(head);
            f.insert(f.end(), other.begin() + long(tail), other.end());
            break;
        }
        case 5:  // the header lost: zeros from the start
            std::fill(f.begin(), f.begin() + long(pick(std::min<size_t>(f.size(), 200000) + 1)), 0);
            break;
        default:  // a run of bytes repeated
            if (f.size() > 16) {
                const size_t at = size_t(pick(f.size() - 8)),
                             n = size_t(1 + pick(std::min<size_t>(f.size() - at, 512)));
                std::vector<uint8_t> run(f.begin() + long(at), f.begin() + long(at + n));
                f.insert(f.begin() + long(pick(f.size())), run.begin(), run.end());
            }
            break;
        }
    }
    return f;
}

}  // namespace

TEST(AviRepairFuzz, DamagedFilesNeitherCrashNorHangNorWriteOutsideTheFile)
{
    const long cases = EnvNumber("VIRESKA_REPAIR_FUZZ_CASES", 3000);
    const long seed = EnvNumber("VIRESKA_REPAIR_FUZZ_SEED", 1);
    const auto seeds = Seeds();
    long repaired = 0, slowest = 0;
    for (long c = 0; c < cases && !HasFailure(); ++c) {
        std::mt19937_64 rng(uint64_t(seed + c));
        std::vector<uint8_t> bytes = Mutate(seeds, rng);
        // Every chunk found can get one entry in each index a repair writes;
        // headers and part sizes come on top.
        const uint64_t limit = bytes.size() + 4 * bytes.size() + (1u << 20);
        BoundedFile file(bytes, limit);
        // Sometimes a kept-bytes file of an earlier repair, itself damaged.
        std::vector<uint8_t> keptBytes;
        if (rng() % 4 == 0) {
            BoundedFile scratch(bytes, limit);
            MemoryFile keep;
            std::vector<avirepair::Edit> edits = {{uint64_t(rng() % (bytes.size() + 1)), {1, 2, 3}}};
            if (avirepair::KeptBytes::Keep(scratch, keep, edits, bytes.size() + rng() % 8192))
                keptBytes = keep.data;
            if (!keptBytes.empty() && rng() % 2) keptBytes[size_t(rng() % keptBytes.size())] ^= 0x40;
        }
        BoundedFile keep(keptBytes, 64u << 20);
        CraftOptions described;
        described.keyEvery = rng() % 2 ? 5 : 0;
        avirepair::RecordingInfo info = DescribeCrafted(described);
        if (rng() % 4 == 0) info.streams[rng() % 2].format.resize(size_t(rng() % 100));
        const avirepair::RecordingInfo* given = rng() % 2 ? &info : nullptr;
        SCOPED_TRACE("case " + std::to_string(seed + c) + ", " + std::to_string(bytes.size()) + " bytes");
        const auto start = std::chrono::steady_clock::now();
        (void)AviRepair::Inspect(file, keptBytes.empty() ? nullptr : &keep, given);
        const AviRepair::Report report = AviRepair::Repair(file, keep, nullptr, given);
        (void)AviRepair::Inspect(file, &keep, given);
        const long ms = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
        slowest = std::max(slowest, ms);
        EXPECT_LT(ms, 1000) << "a hang";
        repaired += report.outcome == AviRepair::Outcome::Repaired;
    }
    std::printf("repair fuzz: %ld cases from seed %ld, %ld repaired, slowest %ld ms\n", cases, seed, repaired,
                slowest);
}
