/*
 * Turns runs of 16-bit PCM into IMA ADPCM blocks that each decode on their own. The constructor
 * fixes the block geometry; EncodeBlock writes a header per channel and packs the codes that
 * EncodeSample returns. The per-channel state links the two: EncodeSample moves predictor and step
 * index as a decoder would, so samples must pass through it in playing order.
 */
#include "CImaAdpcmEncoder.h"

#include <algorithm>

namespace {

const int StepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the whole 4-bit code, so the second half repeats the first for codes with the sign
// bit. Codes 0 to 3 shrink the step, 4 to 7 enlarge it.
const int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

CImaAdpcmEncoder::CImaAdpcmEncoder(int channels, int blockAlign)
    : channels_(std::clamp(channels, 1, 2)),
      blockAlign_(blockAlign),
      samplesPerBlock_(SamplesPerBlock(channels_, blockAlign))
{}

// Mono with 256 bytes: 252 * 8 / 4 + 1 = 505 samples.
int CImaAdpcmEncoder::SamplesPerBlock(int channels, int blockAlign)
{
    // The header sample, then two 4-bit codes per byte of what follows it.
    return (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
}

int CImaAdpcmEncoder::BlockAlignFor(int channels, int rate)
{
    const int perChannel = rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024;
    return perChannel * channels;
}

// With predictor 0 and index 0 the step is 7. Sample 10 sets bit 4 (3 left), then bit 2 (0 left):
// code 6, delta 0 + 7 + 3 = 10, index 6.
uint8_t CImaAdpcmEncoder::EncodeSample(Channel& ch, int sample)
{
    const int step = StepTable[ch.index];
    int diff = sample - ch.predictor;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // The decoder's reconstruction, bit by bit, so both sides stay in step.
    int delta = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= step >> 1) {
        code |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= step >> 2) {
        code |= 1;
        delta += step >> 2;
    }
    ch.predictor = std::clamp(ch.predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    ch.index = std::clamp(ch.index + IndexTable[code], 0, 88);
    return code;
}

void CImaAdpcmEncoder::EncodeBlock(const int16_t* pcm, uint8_t* out)
{
    // The predictor restarts at the exact first sample, so quantising errors end with the block.
    // The index goes out before any code of this block changes it.
    for (int c = 0; c < channels_; ++c) {
        Channel& ch = state_[c];
        ch.predictor = pcm[c];
        out[4 * c] = static_cast<uint8_t>(ch.predictor & 0xff);
        out[4 * c + 1] = static_cast<uint8_t>((ch.predictor >> 8) & 0xff);
        out[4 * c + 2] = static_cast<uint8_t>(ch.index);
        out[4 * c + 3] = 0;
    }
    uint8_t* word = out + 4 * channels_;
    // After the header sample: groups of eight samples per channel.
    for (int s = 1; s + 8 <= samplesPerBlock_; s += 8) {
        for (int c = 0; c < channels_; ++c) {
            for (int k = 0; k < 8; k += 2) {
                const uint8_t lo = EncodeSample(state_[c], pcm[(s + k) * channels_ + c]);
                const uint8_t hi = EncodeSample(state_[c], pcm[(s + k + 1) * channels_ + c]);
                *word++ = static_cast<uint8_t>(lo | (hi << 4));
            }
        }
    }
}
