#include "still/CJpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>

#include <jpeglib.h>

namespace {

// libjpeg's standard error exit ends the process. Ours jumps back into Write,
// which abandons the file; libjpeg's warnings go nowhere (the program has no
// console).
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->pub.format_message(cinfo, err->text);
    std::longjmp(err->back, 1);
}

void Silent(j_common_ptr) {}

}  // namespace

CJpegWriter::Result CJpegWriter::Write(int width, int height, const char* path, const uint8_t* image,
                                       int quality, std::string* error)
{
    if (width <= 0 || height <= 0 || !image) return Result::LibraryError;
    // Row table top-down: the picture's top row is the image's last.
    std::unique_ptr<JSAMPROW[]> rows(new (std::nothrow) JSAMPROW[height]);
    if (!rows) return Result::NoMemory;
    const size_t stride = size_t(width) * 3;
    for (int r = 0; r < height; ++r) rows[r] = const_cast<JSAMPROW>(image + stride * size_t(height - 1 - r));

    FILE* file = std::fopen(path, "wb");
    if (!file) return Result::OpenFailed;

    jpeg_compress_struct cinfo;
    ErrorManager err;
    err.text[0] = 0;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = Silent;
    // Nothing that owns resources is created between here and the last library
    // call, so the jump back skips no destructor.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        std::remove(path);
        if (error) *error = err.text;
        return Result::LibraryError;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    // The working image's byte order; libjpeg converts it to YCbCr exactly as
    // it converts R, G, B rows, so the file is the same as from an RGB copy.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, rows.get(), static_cast<JDIMENSION>(height));
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(file) != 0) {
        std::remove(path);
        if (error) *error = "close failed";
        return Result::LibraryError;
    }
    return Result::Ok;
}
