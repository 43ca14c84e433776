// A push source of the tests with a video pin, an audio pin, or both; each ends
// its stream after a given number of samples.
#pragma once
#include "CSyntheticAudio.h"
#include "CSyntheticVideo.h"

class CSyntheticSource : public CSource {
public:
    CSyntheticSource();
    CSyntheticVideo* AddVideo(const VideoShape& shape, int frames);
    CSyntheticAudio* AddAudio(const AudioShape& shape, int buffers);
};
