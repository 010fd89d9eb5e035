// libFuzzer target: the new device tree built from an arbitrary firmware
// tree. Checked: a source that fails the structural check is ignored for an
// empty tree (with both cell counts of 2); the result is a valid tree of at
// most 2 MiB without reservations, whose /chosen holds exactly the loader's
// properties ("bootargs" the line, or the source's own for an empty line)
// and every other property of a source copied with its name and value; a
// failed construction gives its pages back; the source is never written.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device_tree/device_tree.h"
#include "fdt_block_alignment.h"
#include "fuzz_firmware.h"
#include "libfdt.h"

namespace {

const char LINE[] = "console=ttyAMA0 root=/dev/vda";

bool property_is(const void *tree, const char *name, const void *value, int length)
{
    int node = fdt_path_offset(tree, "/chosen");
    int found_length;
    const void *found = node < 0 ? nullptr : fdt_getprop(tree, node, name, &found_length);
    if (value == nullptr)
        return found == nullptr;
    return found != nullptr && found_length == length && std::memcmp(found, value, length) == 0;
}

bool root_cells_are_two(const void *tree)
{
    static const uint8_t two[4] = {0, 0, 0, 2};
    for (const char *name : {"#address-cells", "#size-cells"}) {
        int length;
        const void *value = fdt_getprop(tree, 0, name, &length);
        if (value == nullptr || length != 4 || std::memcmp(value, two, 4) != 0)
            return false;
    }
    return true;
}

bool written_by_loader(const std::string &name)
{
    for (const char *own : {"bootargs", "vorna,uefi-system-table", "vorna,uefi-mmap-start", "vorna,uefi-mmap-size",
                            "vorna,uefi-mmap-desc-size", "vorna,uefi-mmap-desc-ver"}) {
        if (name == own)
            return true;
    }
    return false;
}

struct Property {
    size_t depth;
    std::string name;
    std::vector<uint8_t> value;
    bool operator==(const Property &) const = default;
};

// The properties in tag order with their depths: those directly in chosen
// (the /chosen the loader writes into; -1 for none) apart, without the ones
// the loader writes. Adding /chosen or its properties moves no other one.
void properties(const void *tree, int chosen, std::vector<Property> *others, std::vector<Property> *in_chosen)
{
    std::vector<int> nodes;
    for (int offset = 0, next;; offset = next) {
        uint32_t tag = fdt_next_tag(tree, offset, &next);
        if (tag == FDT_END || next < 0)
            return;
        if (tag == FDT_BEGIN_NODE)
            nodes.push_back(offset);
        if (tag == FDT_END_NODE && !nodes.empty())
            nodes.pop_back();
        if (tag != FDT_PROP || nodes.empty())
            continue;
        const char *name = nullptr;
        int length = 0;
        const auto *value = static_cast<const uint8_t *>(fdt_getprop_by_offset(tree, offset, &name, &length));
        Property property = {nodes.size(), name != nullptr ? name : "<no name>",
                             value != nullptr ? std::vector<uint8_t>(value, value + length) : std::vector<uint8_t>()};
        if (nodes.back() != chosen)
            others->push_back(property);
        else if (!written_by_loader(property.name))
            in_chosen->push_back(property);
    }
}

// The built tree names every property of the source as the source does.
bool names_kept(const void *source, const void *made)
{
    std::vector<Property> source_others, source_chosen, made_others, made_chosen;
    properties(source, fdt_subnode_offset(source, 0, "chosen"), &source_others, &source_chosen);
    properties(made, fdt_subnode_offset(made, 0, "chosen"), &made_others, &made_chosen);
    return source_others == made_others && source_chosen == made_chosen;
}

// Every property name ends inside the strings block: what a copy keeps.
bool names_in_strings(const void *tree)
{
    const char *strings = static_cast<const char *>(tree) + fdt_off_dt_strings(tree);
    for (int node = 0; node >= 0; node = fdt_next_node(tree, node, nullptr)) {
        int property;
        fdt_for_each_property_offset(property, tree, node)
        {
            const char *name = nullptr;
            if (fdt_getprop_by_offset(tree, property, &name, nullptr) == nullptr ||
                static_cast<size_t>(name - strings) + std::strlen(name) + 1 > fdt_size_dt_strings(tree))
                return false;
        }
    }
    return true;
}

// The library's own checks, with the format's block alignment and names
// the copy keeps.
bool sound(const void *tree, uint32_t size)
{
    return fdt_check_header(tree) == 0 && fdt_blocks_aligned(tree) && fdt_check_full(tree, size) == 0 &&
           names_in_strings(tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(struct fdt_header))
        return 0;
    // The firmware's table is trusted to hold its totalsize.
    uint32_t total = fdt_totalsize(data);
    if (total < sizeof(struct fdt_header) || total > size)
        return 0;
    const bool empty_line = size > total && (data[total] & 1);
    const char *line = empty_line ? "" : LINE;

    FakeFirmware &fw = fresh_loader();
    static bool secure_boot_off = false;
    if (!secure_boot_off) {
        constexpr uint32_t attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
        fw.set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, attributes, {0});
        fw.set_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, attributes, {0});
        secure_boot_off = true;
    }
    // Exactly its size, 8-byte aligned as malloc gives it: the sanitizer
    // reports every read past it.
    void *tree = std::malloc(total);
    std::memcpy(tree, data, total);
    fw.install_table(EFI_DTB_TABLE_GUID, tree);
    const bool usable = sound(tree, total);

    EFI_LOADED_IMAGE_PROTOCOL image{};
    fdt_source source;
    FUZZ_CHECK(choose_device_tree_source(&image, line, &source) == EFI_SUCCESS);
    FUZZ_CHECK(source.fdt_addr == (usable ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree)) : 0));
    FUZZ_CHECK(!source.from_files);

    uint32_t new_fdt = 0;
    EFI_STATUS status = construct_device_tree(&source, line, &new_fdt);
    FUZZ_CHECK(std::memcmp(tree, data, total) == 0);
    if (status != EFI_SUCCESS) {
        // Only a source can fail (an old version the library cannot open,
        // for one); the empty tree always builds.
        FUZZ_CHECK(status == EFI_LOAD_ERROR);
        FUZZ_CHECK(usable);
        FUZZ_CHECK(fw.live_pages().empty());
    } else {
        const void *made = reinterpret_cast<const void *>(static_cast<uintptr_t>(new_fdt));
        uint32_t made_size = fdt_totalsize(made);
        FUZZ_CHECK(made_size <= DEVICE_TREE_BUFFER_SIZE);
        FUZZ_CHECK(fdt_check_full(made, made_size) == 0);
        FUZZ_CHECK(fdt_num_mem_rsv(made) == 0);
        if (!usable)
            FUZZ_CHECK(root_cells_are_two(made));
        else
            FUZZ_CHECK(names_kept(tree, made));

        if (!empty_line) {
            FUZZ_CHECK(property_is(made, "bootargs", LINE, sizeof(LINE)));
        } else {
            // The source's own "bootargs", or none.
            int length = 0;
            int node = usable ? fdt_path_offset(tree, "/chosen") : -1;
            const void *own = node < 0 ? nullptr : fdt_getprop(tree, node, "bootargs", &length);
            FUZZ_CHECK(property_is(made, "bootargs", own, length));
        }
        uint8_t table[8] = {};
        uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fw.system_table()));
        for (int i = 0; i < 4; i++)
            table[4 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
        const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        FUZZ_CHECK(property_is(made, "vorna,uefi-system-table", table, 8));
        FUZZ_CHECK(property_is(made, "vorna,uefi-mmap-start", ones, 8));
        FUZZ_CHECK(property_is(made, "vorna,uefi-mmap-size", ones, 4));
        FUZZ_CHECK(property_is(made, "vorna,uefi-mmap-desc-size", ones, 4));
        FUZZ_CHECK(property_is(made, "vorna,uefi-mmap-desc-ver", ones, 4));
        fw.boot_services()->FreePages(new_fdt, DEVICE_TREE_BUFFER_SIZE / EFI_PAGE_SIZE);
    }
    FUZZ_CHECK(fw.live_pool().empty());
    fw.install_table(EFI_DTB_TABLE_GUID, nullptr);
    std::free(tree);
    return 0;
}
