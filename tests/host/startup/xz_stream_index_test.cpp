// The stream's own record of its unpacked length, read from its footer and
// index: the sizes xz wrote, and no answer for any single damaged byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "xz_stream_index.h"

namespace {

std::vector<uint8_t> read_stream(const char *name)
{
    std::ifstream in(std::string(STREAMS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parser on a copy of the bytes that starts right behind a page that
// cannot be read, and on one that ends right in front of one: a read
// outside the range faults. Both must give the same answer.
bool recorded_size(const std::vector<uint8_t> &stream, uint64_t *size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t inside = (stream.size() + page - 1) / page * page;
    auto *map = static_cast<uint8_t *>(mmap(nullptr, inside + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(map, MAP_FAILED);
    EXPECT_EQ(mprotect(map + page, inside, PROT_READ | PROT_WRITE), 0);
    const uint32_t length = static_cast<uint32_t>(stream.size());
    bool found[2];
    uint64_t sizes[2] = {*size, *size};
    uint8_t *at[2] = {map + page, map + page + inside - length};
    for (int i = 0; i < 2; i++) {
        std::copy(stream.begin(), stream.end(), at[i]);
        found[i] = xz_stream_uncompressed_size(at[i], length, &sizes[i]);
    }
    munmap(map, inside + 2 * page);
    EXPECT_EQ(found[0], found[1]);
    EXPECT_EQ(sizes[0], sizes[1]);
    *size = sizes[0];
    return found[0];
}

void put_le32(uint8_t *p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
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

TEST(XzStreamIndex, BackwardSizeNeverReachesBeforeTheRange)
{
    // The shortest real stream: no blocks, an eight-byte index.
    uint64_t size = 0x5A5A;
    ASSERT_TRUE(recorded_size(read_stream("empty.xz"), &size));
    EXPECT_EQ(size, 0u);

    // Header flags, a footer whose CRC32, flags and "YZ" hold and a
    // backward size that asks for more than lies between header and footer:
    // from 24 bytes on, where no index fits, to the empty stream's size.
    for (uint32_t length = 24; length <= 32; length++) {
        for (uint32_t backward : {0u, 1u, 2u, 3u, 5u, 1000u, 0x3FFFFFFFu, 0x40000002u, 0xFFFFFFFFu}) {
            std::vector<uint8_t> stream(length, 0);
            stream[7] = 0x01;  // CRC32 check
            uint8_t *footer = stream.data() + length - 12;
            put_le32(footer + 4, backward);
            footer[9] = 0x01;
            footer[10] = 'Y';
            footer[11] = 'Z';
            put_le32(footer, xz_stream_crc32(footer + 4, 6));
            size = 0x5A5A;
            EXPECT_FALSE(recorded_size(stream, &size)) << length << " bytes, backward size " << backward;
            EXPECT_EQ(size, 0x5A5Au);
        }
    }
}

TEST(XzStreamIndex, Crc32IsTheFormats)
{
    const uint8_t text[] = "123456789";
    EXPECT_EQ(xz_stream_crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(xz_stream_crc32(text, 0), 0u);
}

}  // namespace
