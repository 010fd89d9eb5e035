// The stream footer and index of the .xz format.
#include "xz_stream_index.h"

#include "le32_read.h"

namespace {

constexpr uint32_t HEADER_SIZE = 12;  // magic, flags, CRC32
constexpr uint32_t FOOTER_SIZE = 12;  // CRC32, backward size, flags, "YZ"
constexpr uint32_t HEADER_FLAGS = 6;
constexpr uint8_t INDEX_INDICATOR = 0x00;
constexpr int MULTIBYTE_MAX = 9;  // 63 bits

// A multibyte integer at *pos, below end; false when it runs past end, is
// longer than nine bytes or ends in a redundant zero byte.
bool read_multibyte(const uint8_t *bytes, uint32_t *pos, uint32_t end, uint64_t *value)
{
    uint64_t result = 0;
    for (int i = 0; i < MULTIBYTE_MAX; i++) {
        if (*pos >= end)
            return false;
        uint8_t byte = bytes[(*pos)++];
        result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            *value = result;
            return byte != 0 || i == 0;
        }
    }
    return false;
}

}  // namespace

uint32_t xz_stream_crc32(const uint8_t *bytes, uint32_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint32_t i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

bool xz_stream_uncompressed_size(const uint8_t *stream, uint32_t size, uint64_t *uncompressed)
{
    if (size < HEADER_SIZE + FOOTER_SIZE)
        return false;

    // Footer: CRC32 of the next six bytes, backward size, flags, "YZ".
    uint32_t footer = size - FOOTER_SIZE;
    const uint8_t *f = stream + footer;
    if (f[10] != 'Y' || f[11] != 'Z')
        return false;
    if (xz_stream_crc32(f + 4, 6) != read_le32(f))
        return false;
    if (f[8] != stream[HEADER_FLAGS] || f[9] != stream[HEADER_FLAGS + 1])
        return false;

    // The index ends at the footer and lies wholly behind the header: at
    // most the words between the two, stored less one. Under one word
    // between them nothing fits (and one less than none must not wrap).
    uint32_t index_size = read_le32(f + 4);
    if (index_size >= (footer - HEADER_SIZE) / 4)
        return false;
    index_size = (index_size + 1) * 4;
    uint32_t index = footer - index_size;
    uint32_t crc_at = footer - 4;

    uint32_t pos = index;
    if (stream[pos++] != INDEX_INDICATOR)
        return false;
    uint64_t records;
    if (!read_multibyte(stream, &pos, crc_at, &records))
        return false;
    // The blocks fill the stream from its header to the index: what they
    // have not filled yet, which no block may exceed.
    uint32_t blocks_left = index - HEADER_SIZE;
    uint64_t total = 0;
    for (; records != 0; records--) {
        uint64_t unpadded, size_of_record;
        if (!read_multibyte(stream, &pos, crc_at, &unpadded) || !read_multibyte(stream, &pos, crc_at, &size_of_record))
            return false;
        uint64_t padded = (unpadded + 3) & ~uint64_t{3};
        if (padded > blocks_left)
            return false;
        blocks_left -= static_cast<uint32_t>(padded);
        // Each term is below 2^63, so a sum below 2^63 never wraps.
        total += size_of_record;
        if (total >> 63)
            return false;
    }
    // Zero padding to a multiple of four, then the CRC32 of all of it.
    while ((pos - index) % 4 != 0) {
        if (pos >= crc_at || stream[pos++] != 0)
            return false;
    }
    if (pos != crc_at || xz_stream_crc32(stream + index, pos - index) != read_le32(stream + crc_at))
        return false;
    if (blocks_left != 0)
        return false;
    *uncompressed = total;
    return true;
}
