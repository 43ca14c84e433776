#include "TestPattern.h"
#include "TestPatternFont.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace picture {
namespace {

struct Ycc {
    uint8_t y, u, v;
};

// 75 % bars, BT.601 limited range: white, yellow, cyan, green, magenta, red, blue.
constexpr Ycc Bars[7] = {
    {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198},  {65, 100, 212}, {35, 212, 114},
};
constexpr uint8_t Black = 16;
constexpr uint8_t White = 235;
constexpr uint8_t MotionGrey = 100;
constexpr uint8_t Neutral = 128;

constexpr int TagCells = 80;
constexpr uint8_t TagMagic = 0x5A;

// A view of one frame; every write is clipped to it.
struct Frame {
    uint8_t* data;
    std::ptrdiff_t stride;
    int width;  // even
    int height;

    uint8_t* Row(int y) const { return data + stride * y; }

    void Fill(int x0, int x1, int y0, int y1, Ycc c) const
    {
        x0 = std::max(0, x0) & ~1;
        x1 = std::min(width, (x1 + 1) & ~1);
        y0 = std::max(0, y0);
        y1 = std::min(height, y1);
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = Row(y) + 2 * x0;
            for (int x = x0; x < x1; x += 2, p += 4) {
                p[0] = c.u;
                p[1] = c.y;
                p[2] = c.v;
                p[3] = c.y;
            }
        }
    }

    void SetLuma(int x, int y, uint8_t luma) const
    {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        Row(y)[2 * x + 1] = luma;
    }
};

int TextScale(int height)
{
    return std::max(2, height / 135);
}
int TextLeft(int width)
{
    return std::max(2, width / 32);
}

void DrawText(const Frame& f, int left, int top, int scale, const std::string& text, uint8_t luma)
{
    int x = left;
    for (char c : text) {
        const uint8_t* rows = FindGlyph(c);
        for (int gy = 0; gy < GlyphHeight; ++gy) {
            // Without a glyph: a hollow box, so a missing letter shows.
            uint8_t bits = rows ? rows[gy] : (gy == 0 || gy == GlyphHeight - 1) ? 0x1F : 0x11;
            for (int gx = 0; gx < GlyphWidth; ++gx) {
                if (!(bits & (0x10 >> gx))) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        f.SetLuma(x + gx * scale + sx, top + gy * scale + sy, luma);
            }
        }
        x += GlyphAdvance * scale;
    }
}

int LineTop(const PatternBands& bands, int height, int line)
{
    int scale = TextScale(height);
    int lineHeight = GlyphLineHeight * scale;
    int free = bands.motion - bands.text - 4 * lineHeight;
    return bands.text + std::max(0, free / 2) + line * lineHeight;
}

void DrawLine(const Frame& f, const PatternBands& bands, int line, const std::string& text)
{
    int scale = TextScale(f.height);
    int top = LineTop(bands, f.height, line);
    f.Fill(0, f.width, top, top + GlyphLineHeight * scale, {Black, Neutral, Neutral});
    DrawText(f, TextLeft(f.width), top + scale, scale, text, White);
}

std::string FrameText(uint64_t frame)
{
    return "FRAME " + std::to_string(frame);
}

void PutTagBits(uint8_t* bits, int& at, uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) bits[at++] = (value >> i) & 1;
}

uint8_t TagCheck(const uint8_t* bytes, int n)
{
    uint8_t sum = 0xA7;
    for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>((sum << 1 | sum >> 7) ^ bytes[i]);
    return sum;
}

// Fields of the tag, in order: magic 8, width 12, height 12, input 8, channel 8,
// frame 24, check 8 = 80 bits, one per cell.
void BuildTag(const PatternScene& s, int width, uint8_t bits[TagCells])
{
    int at = 0;
    PutTagBits(bits, at, TagMagic, 8);
    PutTagBits(bits, at, static_cast<uint32_t>(width) & 0xFFF, 12);
    PutTagBits(bits, at, static_cast<uint32_t>(s.height) & 0xFFF, 12);
    PutTagBits(bits, at, static_cast<uint32_t>(s.inputCode) & 0xFF, 8);
    PutTagBits(bits, at, static_cast<uint32_t>(s.channel) & 0xFF, 8);
    PutTagBits(bits, at, static_cast<uint32_t>(s.frame) & 0xFFFFFF, 24);
    uint8_t bytes[9] = {};
    for (int i = 0; i < 72; ++i) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] << 1 | bits[i]);
    PutTagBits(bits, at, TagCheck(bytes, 9), 8);
}

void DrawTag(const Frame& f, const PatternBands& bands, const PatternScene& s)
{
    uint8_t bits[TagCells];
    BuildTag(s, f.width, bits);
    int cell = f.width / TagCells;
    f.Fill(0, f.width, bands.tag, f.height, {Black, Neutral, Neutral});
    if (cell < 2) return;  // too narrow to carry a readable tag
    for (int i = 0; i < TagCells; ++i) {
        if (bits[i]) f.Fill(i * cell, (i + 1) * cell, bands.tag, f.height, {White, Neutral, Neutral});
    }
}

void DrawMotion(const Frame& f, const PatternBands& bands, uint64_t frame)
{
    f.Fill(0, f.width, bands.motion, bands.tag, {MotionGrey, Neutral, Neutral});
    int boxWidth = MovingBoxWidth(f.width);
    for (int field = 0; field < 2; ++field) {
        int left = MovingBoxLeft(f.width, frame, field);
        int first = bands.motion + ((bands.motion & 1) != field ? 1 : 0);
        for (int y = first; y < bands.tag; y += 2)
            f.Fill(left, left + boxWidth, y, y + 1, {White, Neutral, Neutral});
    }
}

}  // namespace

PatternBands PatternLayout(int height)
{
    PatternBands b;
    b.levels = height * 45 / 100;
    b.text = height * 55 / 100;
    b.motion = height * 85 / 100;
    b.tag = height - std::max(4, height / 40);
    if (b.tag < b.motion) b.tag = b.motion;
    return b;
}

int MovingBoxWidth(int width)
{
    return std::max(2, width / 12) & ~1;
}

int MovingBoxLeft(int width, uint64_t frame, int field)
{
    int range = width - MovingBoxWidth(width);
    if (range <= 0) return 0;
    uint64_t step = static_cast<uint64_t>(std::max(4, width / 120) & ~1);
    uint64_t pos = frame * step + static_cast<uint64_t>(field) * (step / 2);
    return static_cast<int>(pos % static_cast<uint64_t>(range)) & ~1;
}

std::vector<std::string> PatternTexts(const PatternScene& s)
{
    std::vector<std::string> lines;
    lines.push_back("INPUT " + (s.inputName.empty() ? std::string("NONE") : s.inputName));
    lines.push_back(s.channel > 0 ? "CH " + std::to_string(s.channel) : std::string("CH --"));
    char size[64];
    if (s.frameDuration > 0) {
        // Hundredths of a frame per second, rounded.
        long long centi = (1000000000LL + s.frameDuration / 2) / s.frameDuration;
        std::snprintf(size, sizeof size, "%dX%d %lld.%02lld FPS", s.width, s.height, centi / 100,
                      centi % 100);
    } else {
        std::snprintf(size, sizeof size, "%dX%d", s.width, s.height);
    }
    lines.push_back(size);
    lines.push_back(FrameText(s.frame));
    return lines;
}

void TestPattern::BuildStill(const PatternScene& s)
{
    width_ = s.width;
    height_ = s.height;
    inputName_ = s.inputName;
    inputCode_ = s.inputCode;
    channel_ = s.channel;
    frameDuration_ = s.frameDuration;

    int width = s.width & ~1;
    still_.assign(static_cast<size_t>(width) * 2 * s.height, 0);
    Frame f{still_.data(), width * 2, width, s.height};
    PatternBands bands = PatternLayout(s.height);

    for (int i = 0; i < 7; ++i) f.Fill(width * i / 7, width * (i + 1) / 7, 0, bands.levels, Bars[i]);

    int third = width / 3;
    f.Fill(0, third, bands.levels, bands.text, {Black, Neutral, Neutral});
    f.Fill(width - third, width, bands.levels, bands.text, {White, Neutral, Neutral});
    int rampWidth = std::max(1, width - 2 * third);
    for (int x = third & ~1; x < ((width - third) & ~1); x += 2) {
        int luma = Black + (White - Black) * std::max(0, x - third) / rampWidth;
        f.Fill(x, x + 2, bands.levels, bands.text,
               {static_cast<uint8_t>(std::min<int>(luma, White)), Neutral, Neutral});
    }

    f.Fill(0, width, bands.text, bands.motion, {Black, Neutral, Neutral});
    std::vector<std::string> lines = PatternTexts(s);
    for (int i = 0; i < 3; ++i) DrawLine(f, bands, i, lines[i]);
}

void TestPattern::Render(const PatternScene& s, uint8_t* dst, std::ptrdiff_t stride)
{
    if (!dst || s.width < 2 || s.height < 2 || stride < 2 * (s.width & ~1)) return;
    if (s.width != width_ || s.height != height_ || s.inputName != inputName_ || s.inputCode != inputCode_ ||
        s.channel != channel_ || s.frameDuration != frameDuration_)
        BuildStill(s);

    int width = s.width & ~1;
    size_t rowBytes = static_cast<size_t>(width) * 2;
    for (int y = 0; y < s.height; ++y) std::memcpy(dst + stride * y, still_.data() + rowBytes * y, rowBytes);

    Frame f{dst, stride, width, s.height};
    PatternBands bands = PatternLayout(s.height);
    DrawLine(f, bands, 3, FrameText(s.frame));
    DrawMotion(f, bands, s.frame);
    DrawTag(f, bands, s);
}

bool ReadPatternTag(const uint8_t* src, std::ptrdiff_t stride, int width, int height, PatternTag* tag)
{
    if (!src || !tag || width < 2 * TagCells || height < 8 || stride < 2 * (width & ~1)) return false;
    width &= ~1;
    PatternBands bands = PatternLayout(height);
    const uint8_t* row = src + stride * ((bands.tag + height) / 2);
    int cell = width / TagCells;
    uint8_t bits[TagCells];
    for (int i = 0; i < TagCells; ++i) {
        int x = i * cell + cell / 2;
        bits[i] = row[2 * x + 1] > (Black + White) / 2 ? 1 : 0;
    }
    auto take = [&](int& at, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = v << 1 | bits[at++];
        return v;
    };
    int at = 0;
    if (take(at, 8) != TagMagic) return false;
    PatternTag t;
    t.width = static_cast<int>(take(at, 12));
    t.height = static_cast<int>(take(at, 12));
    t.inputCode = static_cast<int>(take(at, 8));
    t.channel = static_cast<int>(take(at, 8));
    t.frame = take(at, 24);
    uint8_t bytes[9] = {};
    for (int i = 0; i < 72; ++i) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] << 1 | bits[i]);
    if (take(at, 8) != TagCheck(bytes, 9)) return false;
    *tag = t;
    return true;
}

}  // namespace picture
