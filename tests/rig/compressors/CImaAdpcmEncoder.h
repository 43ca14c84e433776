// IMA ADPCM (WAVE_FORMAT_IMA_ADPCM) blocks from 16-bit PCM: per block and
// channel a 4-byte header (first sample, step index), then the remaining
// samples as 4-bit codes, eight per channel in each 4-byte word, channels in turn.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CImaAdpcmEncoder {
public:
    // channels 1 or 2; blockAlign bytes per block (a multiple of 4 per channel).
    CImaAdpcmEncoder(int channels, int blockAlign);
    virtual ~CImaAdpcmEncoder() = default;

    // Samples per channel that one block carries.
    static int SamplesPerBlock(int channels, int blockAlign);
    // The block size used for a sampling rate, as common encoders choose it.
    static int BlockAlignFor(int channels, int rate);

    int Channels() const { return channels_; }
    int BlockAlign() const { return blockAlign_; }
    int SamplesPerBlock() const { return samplesPerBlock_; }

    // Encodes one block from SamplesPerBlock() interleaved frames of pcm into
    // out (BlockAlign() bytes). The step index carries over from block to block.
    void EncodeBlock(const int16_t* pcm, uint8_t* out);

private:
    struct Channel {
        int predictor = 0;
        int index = 0;
    };
    uint8_t EncodeSample(Channel& ch, int sample);

    int channels_;
    int blockAlign_;
    int samplesPerBlock_;
    Channel state_[2];
};
