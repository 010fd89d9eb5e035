// What the stand-in does before the jump: check the parameter block, fill
// the image's zero-initialised data, stack and heap with garbage (the image
// must clear and set up what it uses), and start the cycle counter.
#include <stdint.h>

#include "semihosting.h"
#include "standin_params.h"
#include "text_line.h"

namespace {

constexpr uint32_t IMAGE_END_WORD = 0x2c;  // header word: end of the file
constexpr uint32_t BAD_PARAMETERS_EXIT = 20;

uint32_t read_le32(uint32_t address)
{
    auto *p = reinterpret_cast<const volatile uint8_t *>(address);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void fill_with_garbage(uint32_t start, uint32_t size)
{
    auto *word = reinterpret_cast<volatile uint32_t *>((start + 3) & ~3u);
    auto *end = reinterpret_cast<volatile uint32_t *>((start + size) & ~3u);
    while (word < end)
        *word++ = FILL_PATTERN;
}

// PMCR.E and PMCR.C (reset the cycle counter), then the counter's enable.
void start_cycle_counter()
{
    uint32_t pmcr;
    asm volatile("mrc p15, 0, %0, c9, c12, 0" : "=r"(pmcr));
    pmcr |= (1u << 0) | (1u << 2);
    asm volatile("mcr p15, 0, %0, c9, c12, 0" : : "r"(pmcr));
    asm volatile("mcr p15, 0, %0, c9, c12, 1" : : "r"(1u << 31));
    asm volatile("isb");
}

}  // namespace

extern "C" void prepare_boot()
{
    auto &params = *reinterpret_cast<volatile standin_params *>(STANDIN_PARAMS);
    if (params.magic != PARAMS_MAGIC) {
        semihosting::write0("standin: no parameter block\n");
        semihosting::exit(BAD_PARAMETERS_EXIT);
    }
    uint32_t fill_start = params.image + read_le32(params.image + IMAGE_END_WORD);
    fill_with_garbage(fill_start, params.fill_size);

    text_line line;
    line.add("standin: image at ").add_hex(params.image).add(", mode ").add_hex(params.mode);
    line.add(", r1 ").add_hex(params.r1).add(", r2 ").add_hex(params.r2);
    line.add(params.a_bit ? ", A set" : ", A clear").add("\n");
    line.write();

    start_cycle_counter();
}
