// The stream's own record of its unpacked length, read from its footer and
// index: the sizes xz wrote, and no answer for any single damaged byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "xz_stream_index.h"

namespace {

std::vector<uint8_t> read_stream(const char *name)
{
    std::ifstream in(std::string(STREAMS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool recorded_size(const std::vector<uint8_t> &stream, uint64_t *size)
{
    return xz_stream_uncompressed_size(stream.data(), static_cast<uint32_t>(stream.size()), size);
}

TEST(XzStreamIndex, RecordsTheUnpackedLength)
{
    const uint64_t plain = read_stream("plain").size();
    for (const char *name : {"valid.xz", "no-check.xz", "four-blocks.xz"}) {
        SCOPED_TRACE(name);
        uint64_t size = 0;
        ASSERT_TRUE(recorded_size(read_stream(name), &size));
        EXPECT_EQ(size, plain);
    }
}

TEST(XzStreamIndex, EveryDamagedFooterOrIndexByteIsRefused)
{
    for (const char *name : {"valid.xz", "four-blocks.xz"}) {
        const std::vector<uint8_t> stream = read_stream(name);
        const uint32_t footer = static_cast<uint32_t>(stream.size()) - 12;
        const uint32_t backward = (stream[footer + 4] | stream[footer + 5] << 8 | stream[footer + 6] << 16 |
                                   static_cast<uint32_t>(stream[footer + 7]) << 24);
        const uint32_t index = footer - (backward + 1) * 4;
        for (uint32_t at = index; at < stream.size(); at++) {
            for (uint8_t change : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = stream;
                damaged[at] ^= change;
                uint64_t size = 0x5A5A;
                EXPECT_FALSE(recorded_size(damaged, &size)) << name << " byte " << at << " ^ " << int(change);
                EXPECT_EQ(size, 0x5A5Au);
            }
        }
    }
}

TEST(XzStreamIndex, StreamMustFillTheRangeExactly)
{
    const std::vector<uint8_t> stream = read_stream("valid.xz");
    uint64_t size;
    std::vector<uint8_t> padded = stream;
    padded.insert(padded.end(), 4, 0);  // stream padding: not this payload's framing
    EXPECT_FALSE(recorded_size(padded, &size));
    std::vector<uint8_t> headless(stream.begin() + 4, stream.end());
    EXPECT_FALSE(recorded_size(headless, &size)) << "the blocks no longer reach the header";
    for (uint32_t length : {0u, 23u})
        EXPECT_FALSE(xz_stream_uncompressed_size(stream.data() + stream.size() - length, length, &size));
}

TEST(XzStreamIndex, Crc32IsTheFormats)
{
    const uint8_t text[] = "123456789";
    EXPECT_EQ(xz_stream_crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(xz_stream_crc32(text, 0), 0u);
}

}  // namespace
