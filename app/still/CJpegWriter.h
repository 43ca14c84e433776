// Baseline JPEG files of still pictures through libjpeg. The picture comes as
// the still's working image (B, G, R per pixel, bottom row first, rows without
// gaps); libjpeg reads it in place in that byte order, bottom row last, so no
// copy of the picture is made. Uses no Windows header: the native benchmark
// builds it too.
#pragma once
#include <cstdint>
#include <string>

class CJpegWriter {
public:
    enum class Result { Ok, OpenFailed, NoMemory, LibraryError };

    virtual ~CJpegWriter() = default;

    // Writes path (replacing a file of that name) at quality, which libjpeg
    // clamps to 1..100. Anything but Ok leaves no file behind; a library error
    // (a failed write, a size libjpeg refuses) puts libjpeg's text in error.
    static Result Write(int width, int height, const char* path, const uint8_t* image, int quality,
                        std::string* error);
};
