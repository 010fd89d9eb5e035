// Single-call XZ decoding into a buffer of known length.
#include "unpack.h"

#include "heap.h"
#include "xz.h"

namespace {

const char *xz_error_message(enum xz_ret ret)
{
    switch (ret) {
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return XZ_CORRUPT_DATA_MESSAGE;
    default:
        return "Bug in the XZ decompressor";
    }
}

}  // namespace

extern "C" {

int xz_uncompress_buffer(const uint8_t *in, uint32_t in_size, uint8_t *out, uint32_t out_size, xz_error_callback error)
{
    xz_crc32_init();
    struct xz_dec *state = xz_dec_init(XZ_SINGLE, 0);
    if (!state) {
        error("XZ decompressor ran out of memory");
        return -1;
    }
    // The output is bounded by the kernel's own length: a damaged stream
    // must not write past the kernel into whatever lies behind it.
    struct xz_buf buffer;
    buffer.in = in;
    buffer.in_pos = 0;
    buffer.in_size = in_size;
    buffer.out = out;
    buffer.out_pos = 0;
    buffer.out_size = out_size;
    enum xz_ret ret = xz_dec_run(state, &buffer);
    xz_dec_end(state);
    if (ret == XZ_STREAM_END && buffer.out_pos == out_size)
        return 0;
    // A stream that ends short of the recorded length is as damaged as one
    // that would run past it.
    error(ret == XZ_STREAM_END ? XZ_CORRUPT_DATA_MESSAGE : xz_error_message(ret));
    return -1;
}

}  // extern "C"
