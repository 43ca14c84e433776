#include "CMjpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace {

// libjpeg reports errors through error_exit, which must not return.
struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

// A destination that writes into the caller's buffer and fails when it is full.
struct FixedDest {
    jpeg_destination_mgr mgr;
};

void InitDest(j_compress_ptr) {}
boolean FullDest(j_compress_ptr cinfo)
{
    // No room left: stop the frame (error_exit jumps out).
    cinfo->err->msg_code = 0;
    cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    return FALSE;
}
void TermDest(j_compress_ptr) {}

constexpr int StripRows = DCTSIZE;  // 4:2:2 has no vertical subsampling

// Splits rows [top, top + 8) of the picture into the three planes; rows past
// the bottom repeat the last one.
void SplitStrip(const uint8_t* uyvy, size_t stride, int width, int height, int top, uint8_t* y, uint8_t* cb,
                uint8_t* cr, size_t yStride, size_t cStride)
{
    const int pairs = width / 2;
    for (int r = 0; r < StripRows; ++r) {
        const uint8_t* src = uyvy + stride * static_cast<size_t>(std::min(top + r, height - 1));
        uint8_t* yr = y + yStride * r;
        uint8_t* ur = cb + cStride * r;
        uint8_t* vr = cr + cStride * r;
        for (int p = 0; p < pairs; ++p) {
            ur[p] = src[4 * p];
            yr[2 * p] = src[4 * p + 1];
            vr[p] = src[4 * p + 2];
            yr[2 * p + 1] = src[4 * p + 3];
        }
        // Pad to the block width with the last samples.
        std::fill(yr + 2 * pairs, yr + yStride, yr[2 * pairs - 1]);
        std::fill(ur + pairs, ur + cStride, ur[pairs - 1]);
        std::fill(vr + pairs, vr + cStride, vr[pairs - 1]);
    }
}

}  // namespace

CMjpegEncoder::CMjpegEncoder() = default;
CMjpegEncoder::~CMjpegEncoder() = default;

void CMjpegEncoder::SetQuality(int quality)
{
    quality_ = std::clamp(quality, MinQuality, MaxQuality);
}

size_t CMjpegEncoder::MaxFrameBytes(int width, int height)
{
    // Quality 100 on noise stays below 3 bytes per pixel of 4:2:2; headers and
    // tables are well under 64 KiB.
    return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 3 + 65536;
}

size_t CMjpegEncoder::Encode(const uint8_t* uyvy, size_t stride, int width, int height, uint8_t* out,
                             size_t capacity)
{
    if (!uyvy || !out || width < 2 || (width & 1) || height < 1 || stride < static_cast<size_t>(width) * 2)
        return 0;
    // Plane rows padded to whole blocks: 16 luma / 8 chroma samples per MCU column.
    const size_t yStride = (static_cast<size_t>(width) + 15) / 16 * 16;
    const size_t cStride = yStride / 2;
    y_.resize(yStride * StripRows);
    cb_.resize(cStride * StripRows);
    cr_.resize(cStride * StripRows);
    JSAMPROW yRows[StripRows], cbRows[StripRows], crRows[StripRows];
    for (int r = 0; r < StripRows; ++r) {
        yRows[r] = y_.data() + yStride * r;
        cbRows[r] = cb_.data() + cStride * r;
        crRows[r] = cr_.data() + cStride * r;
    }
    JSAMPARRAY planes[3] = {yRows, cbRows, crRows};
    const int quality = quality_;

    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    FixedDest dest;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = OnError;
    trap.mgr.output_message = OnMessage;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    dest.mgr.next_output_byte = out;
    dest.mgr.free_in_buffer = capacity;
    dest.mgr.init_destination = InitDest;
    dest.mgr.empty_output_buffer = FullDest;
    dest.mgr.term_destination = TermDest;
    cinfo.dest = &dest.mgr;

    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.raw_data_in = TRUE;
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (int top = 0; top < height; top += StripRows) {
        SplitStrip(uyvy, stride, width, height, top, y_.data(), cb_.data(), cr_.data(), yStride, cStride);
        jpeg_write_raw_data(&cinfo, planes, StripRows);
    }
    jpeg_finish_compress(&cinfo);
    const size_t size = capacity - dest.mgr.free_in_buffer;
    jpeg_destroy_compress(&cinfo);
    return size;
}
