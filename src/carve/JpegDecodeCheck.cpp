#include "carve/JpegDecodeCheck.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports through its error manager: an error, or a warning (level -1: corrupt data it
// would step over), ends the decode with a jump back here.
struct Stop {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void StopDecoding(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Stop*>(info->err)->back, 1);
}

void NoteMessage(j_common_ptr info, int level) {
    if (level < 0) StopDecoding(info);
}

void Quiet(j_common_ptr) {}

}  // namespace

JpegDecode DecodeJpeg(const uint8_t* bytes, size_t length) {
    JpegDecode result;
    jpeg_decompress_struct info{};
    Stop stop{};
    info.err = jpeg_std_error(&stop.manager);
    stop.manager.error_exit = StopDecoding;
    stop.manager.emit_message = NoteMessage;
    stop.manager.output_message = Quiet;
    if (setjmp(stop.back) != 0) {
        if (info.src != nullptr)
            result.decoded = static_cast<uint64_t>(info.src->next_input_byte - bytes);
        jpeg_destroy_decompress(&info);
        return result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    // Every coefficient is still Huffman-decoded; the smallest picture costs the least else.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // From libjpeg's own pool, which jpeg_destroy_decompress frees however the decode ends.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    result.decoded = static_cast<uint64_t>(info.src->next_input_byte - bytes);
    result.whole = true;
    jpeg_destroy_decompress(&info);
    return result;
}
