#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "heap.h"
#include "unpack.h"

namespace {

std::vector<uint8_t> read_file(const std::string &name)
{
    std::ifstream in(std::string(STREAMS_DIR) + "/" + name, std::ios::binary);
    // Not an ASSERT, which cannot be used in a function that returns a value; an unreadable file
    // is recorded as a failure and comes back empty.
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> messages;
void record(const char *message)
{
    messages.emplace_back(message);
}

constexpr uint8_t kCanary = 0xa5;
constexpr size_t kCanaryBytes = 64;
constexpr uint32_t kHeapSize = 0x10000;
alignas(8) uint8_t heap_area[kHeapSize];

struct Case {
    const char *name;
    const char *stream;
    int32_t out_size_delta;  // against the plain data's length
    uint32_t heap_size;
    int result;
    const char *message;  // nullptr: no callback
};

const char kCorrupt[] = "XZ-compressed data is corrupt";
const char kOptions[] = "Input was encoded with settings that are not supported by this XZ decoder";
const char kMagic[] = "Input is not in the XZ format (wrong magic bytes)";
const char kMemory[] = "XZ decompressor ran out of memory";

const Case cases[] = {
    {"valid", "valid.xz", 0, kHeapSize, 0, nullptr},
    {"no integrity check", "no-check.xz", 0, kHeapSize, 0, nullptr},
    {"wrong magic", "wrong-magic.xz", 0, kHeapSize, -1, kMagic},
    {"lzma alone format", "lzma-alone.lzma", 0, kHeapSize, -1, kMagic},
    {"corrupt block", "corrupt.xz", 0, kHeapSize, -1, kCorrupt},
    {"truncated stream", "truncated.xz", 0, kHeapSize, -1, kCorrupt},
    {"crc64 check", "crc64.xz", 0, kHeapSize, -1, kOptions},
    {"x86 filter", "x86-filter.xz", 0, kHeapSize, -1, kOptions},
    {"delta filter", "delta-filter.xz", 0, kHeapSize, -1, kOptions},
    {"heap too small", "valid.xz", 0, 0x1000, -1, kMemory},
    // The recorded length disagrees with the stream: never write past it,
    // and never accept a stream that ends short of it.
    {"size word one byte short", "valid.xz", -1, kHeapSize, -1, kCorrupt},
    {"size word one byte long", "valid.xz", 1, kHeapSize, -1, kCorrupt},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class XzSingleCall : public ::testing::TestWithParam<Case> {};

TEST_P(XzSingleCall, DecodesOrReportsExactly)
{
    const Case &c = GetParam();
    const std::vector<uint8_t> plain = read_file("plain");
    const std::vector<uint8_t> stream = read_file(c.stream);
    const uint32_t out_size = static_cast<uint32_t>(plain.size() + c.out_size_delta);
    std::vector<uint8_t> out(out_size + kCanaryBytes, kCanary);

    heap_start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(heap_area));
    heap_end = heap_start + c.heap_size;
    heap_cursor = 0;
    heap_live_count = 0;
    messages.clear();

    int result = xz_uncompress_buffer(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), out_size,
                                      record);

    EXPECT_EQ(result, c.result);
    if (c.message) {
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(messages.empty());
    }
    if (c.result == 0) {
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    }
    for (size_t i = out_size; i < out.size(); ++i)
        ASSERT_EQ(out[i], kCanary) << "written past the output at " << i;
    EXPECT_EQ(heap_live_count, 0);
    EXPECT_TRUE(heap_cursor == 0 || heap_cursor == heap_start);
}

INSTANTIATE_TEST_SUITE_P(Streams, XzSingleCall, ::testing::ValuesIn(cases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

}  // namespace
