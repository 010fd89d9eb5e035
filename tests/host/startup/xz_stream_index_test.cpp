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

// A stream of the .xz framing around block_bytes bytes that nothing here
// decodes: header flags, the index of the given (unpadded, uncompressed)
// records, the footer.
std::vector<uint8_t> framed_stream(uint32_t block_bytes, const std::vector<std::pair<uint64_t, uint64_t>> &records)
{
    std::vector<uint8_t> stream(12 + block_bytes, 0);
    stream[7] = 0x01;  // CRC32 check
    const size_t index = stream.size();
    auto put_multibyte = [&stream](uint64_t value) {
        for (; value >= 0x80; value >>= 7)
            stream.push_back(static_cast<uint8_t>(value | 0x80));
        stream.push_back(static_cast<uint8_t>(value));
    };
    stream.push_back(0x00);
    put_multibyte(records.size());
    for (const auto &[unpadded, uncompressed] : records) {
        put_multibyte(unpadded);
        put_multibyte(uncompressed);
    }
    while ((stream.size() - index) % 4 != 0)
        stream.push_back(0);
    stream.resize(stream.size() + 4 + 12);
    uint8_t *crc = stream.data() + stream.size() - 16;
    put_le32(crc, xz_stream_crc32(stream.data() + index, static_cast<uint32_t>(crc - (stream.data() + index))));
    uint8_t *footer = crc + 4;
    put_le32(footer + 4, static_cast<uint32_t>((footer - (stream.data() + index)) / 4 - 1));
    footer[9] = 0x01;
    footer[10] = 'Y';
    footer[11] = 'Z';
    put_le32(footer, xz_stream_crc32(footer + 4, 6));
    return stream;
}

TEST(XzStreamIndex, BlockSizesMustAddUpToTheBlocksExactly)
{
    const struct {
        const char *what;
        std::vector<std::pair<uint64_t, uint64_t>> records;
        bool found;
        uint64_t total;
    } cases[] = {
        {"one block", {{16, 100}}, true, 100},
        {"padded to four", {{13, 100}}, true, 100},
        {"two blocks", {{5, 1}, {8, 0x7FFFFFFFFFFFFFFE}}, true, 0x7FFFFFFFFFFFFFFF},
        {"short of the index", {{12, 100}}, false, 0},
        {"past the index", {{20, 100}}, false, 0},
        {"4 GiB too much", {{0x100000010, 100}}, false, 0},
        {"4 GiB too much in two", {{0xFFFFFFF4, 1}, {0x1C, 1}}, false, 0},
        {"uncompressed total of 2^63", {{8, 0x7FFFFFFFFFFFFFFF}, {8, 1}}, false, 0},
    };
    for (const auto &c : cases) {
        uint64_t size = 0x5A5A;
        EXPECT_EQ(recorded_size(framed_stream(16, c.records), &size), c.found) << c.what;
        EXPECT_EQ(size, c.found ? c.total : 0x5A5Au) << c.what;
    }
}

TEST(XzStreamIndex, Crc32IsTheFormats)
{
    const uint8_t text[] = "123456789";
    EXPECT_EQ(xz_stream_crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(xz_stream_crc32(text, 0), 0u);
}

}  // namespace
