// The bare decode of a payload stream, for comparison with a whole boot:
// the same decoder build, the same calls, no start-up path around them.
// The driver places the stream and its length with QEMU's loader device.
#include <stdint.h>

#include "heap.h"
#include "unpack.h"
#include "xz.h"

extern "C" {
uint32_t read_cycle_counter(void);
uint32_t semihosting_call(uint32_t operation, const void *argument);
void bench_main(void);
}

namespace {

constexpr uint32_t kStreamAddress = 0x01000000;        // the XZ stream
constexpr uint32_t kStreamSizeAddress = 0x00ff0000;    // its length, a word
constexpr uint32_t kUnpackedSizeAddress = 0x00ff0004;  // the unpacked length
constexpr uint32_t kOutputAddress = 0x04000000;
alignas(8) uint8_t heap_area[0x10000];

void print(const char *text)
{
    semihosting_call(0x04, text);
}

void print_decimal(const char *label, uint32_t value)
{
    char text[40];
    int n = 0;
    while (label[n] && n < 24) {
        text[n] = label[n];
        ++n;
    }
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (d)
        text[n++] = digits[--d];
    text[n++] = '\n';
    text[n] = 0;
    print(text);
}

[[noreturn]] void exit_with(uint32_t code)
{
    static const uint32_t block[2] = {0x20026, code};
    semihosting_call(0x20, block);
    for (;;) {
    }
}

void report_error(const char *message)
{
    print(message);
    print("\n");
    exit_with(1);
}

}  // namespace

extern "C" void bench_main(void)
{
    auto *stream = reinterpret_cast<const uint8_t *>(kStreamAddress);
    uint32_t stream_size = *reinterpret_cast<const uint32_t *>(kStreamSizeAddress);
    uint32_t unpacked_size = *reinterpret_cast<const uint32_t *>(kUnpackedSizeAddress);
    heap_start = reinterpret_cast<uint32_t>(heap_area);
    heap_end = heap_start + sizeof heap_area;

    uint32_t before = read_cycle_counter();
    int result = xz_uncompress_buffer(stream, stream_size, reinterpret_cast<uint8_t *>(kOutputAddress), unpacked_size,
                                      report_error);
    uint32_t after = read_cycle_counter();
    if (result != 0)
        exit_with(1);
    print_decimal("decode instructions: ", after - before);
    exit_with(0);
}
