// The hand-over stand-in: plays the UEFI loader's last step. It puts the
// processor into the state a firmware leaves (MMU and caches on or off, SVC
// or HYP), writes its device tree and calls uefi_handover_entry of an image
// that QEMU placed, with the arguments of the parameter block.
#include <stdint.h>

#include "handover_contract.h"
#include "handover_params.h"
#include "identity_maps.h"
#include "kernel_entry_contract.h"
#include "semihosting.h"
#include "text_line.h"

extern "C" const uint8_t tree_blob[];

namespace {

constexpr uint32_t BAD_PARAMETERS_EXIT = 30;
constexpr uint32_t CPSR_MASK_BITS = CPSR_A_BIT | CPSR_I_BIT | CPSR_F_BIT;

uint32_t read_cpsr()
{
    uint32_t cpsr;
    asm volatile("mrs %0, cpsr" : "=r"(cpsr));
    return cpsr;
}

uint32_t read_be32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

[[noreturn]] void refuse(const char *why)
{
    text_line line;
    line.add("handover standin: ").add(why).add("\n");
    line.write();
    semihosting::exit(BAD_PARAMETERS_EXIT);
}

// Byte by byte: the destination need not be aligned.
uint32_t write_tree(uint32_t address)
{
    uint32_t size = read_be32(tree_blob + 4);  // totalsize
    auto *to = reinterpret_cast<volatile uint8_t *>(address);
    for (uint32_t i = 0; i < size; ++i)
        to[i] = tree_blob[i];
    return size;
}

// A and the interrupt masks only; the mode stays.
void set_masks(uint32_t masks)
{
    uint32_t cpsr = (read_cpsr() & ~CPSR_MASK_BITS) | (masks & CPSR_MASK_BITS);
    asm volatile("msr cpsr_xc, %0" : : "r"(cpsr) : "memory");
}

}  // namespace

extern "C" [[noreturn]] void standin_main()
{
    const auto &params = *reinterpret_cast<const volatile handover_params *>(HANDOVER_PARAMS);
    if (params.magic != PARAMS_MAGIC)
        refuse("no parameter block");
    bool hyp = params.mode == CPSR_MODE_HYP;
    if ((read_cpsr() & CPSR_MODE_MASK) != params.mode)
        refuse(hyp ? "not started in HYP mode (needs -M virt,virtualization=on)"
                   : "not started in the mode of the parameter block");

    if (params.mmu && hyp)
        hyp_mmu_on(build_hyp_block_map(), params.hsctlr_te);
    else if (params.mmu)
        svc_mmu_on(build_section_map());
    // Written with the caches on where they are on, as a loader writes it.
    uint32_t tree_size = write_tree(params.tree);

    text_line line;
    line.add("handover standin: image ").add_hex(params.image).add(", entry +").add_hex(params.entry_offset);
    line.add(", kernel ").add_hex(params.kernel).add(", tree ").add_hex(params.tree);
    line.add(hyp ? ", HYP" : ", SVC").add(params.mmu ? ", MMU on" : ", MMU off").add("\n");
    line.write();

    if (!hyp)
        set_masks(params.masks);
    auto entry = reinterpret_cast<decltype(&uefi_handover_entry)>(params.image + params.entry_offset);
    entry(params.kernel, reinterpret_cast<const void *>(params.tree), tree_size);
    for (;;) {  // the entry never returns
    }
}
