// A fake firmware set up as for a boot of the image: a loaded-image
// protocol with load options, a memory map with runtime regions, a recorder
// behind SetVirtualAddressMap; and the loader's globals as the firmware
// loads them. Helpers read the trees the loader makes.
#ifndef VORNA_TESTS_UEFI_BOOT_RIG_H
#define VORNA_TESTS_UEFI_BOOT_RIG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "image_stand_ins.h"

// The runtime regions of the rig's map, in map order.
struct RuntimeRegion {
    uint64_t start;
    uint64_t pages;
};
extern const std::vector<RuntimeRegion> RIG_RUNTIME_REGIONS;
// The virtual addresses the loader gives them.
extern const std::vector<uint64_t> RIG_RUNTIME_VIRTUAL;

struct VirtualMapCall {
    uint32_t size;
    uint32_t desc_size;
    uint32_t version;
    std::vector<uint8_t> descriptors;
};

struct BootResult {
    bool handed_over;
    EFI_STATUS status;  // when it came back
    handover_record handover;
};

class BootRig {
public:
    explicit BootRig(FakeFirmware &fw);
    ~BootRig();

    void set_load_options(const std::u16string &text);
    // dtc's blob of tests/fixtures/NAME.dts, installed as the firmware's tree.
    void install_firmware_tree(const char *name);
    void install_firmware_tree_bytes(std::vector<uint8_t> blob);
    // A runtime-properties table with these RuntimeServicesSupported bits.
    void install_rt_properties(uint32_t supported);
    void enable_secure_boot();

    BootResult boot();
    BootResult install_and_exit(const char *command_line, uint32_t kernel_destination = 0x48008000);

    FakeFirmware &fw;
    EFI_HANDLE image_handle;
    EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
    std::u16string load_options;
    std::vector<uint8_t> firmware_tree;
    EFI_RT_PROPERTIES_TABLE rt_properties{};
    std::vector<VirtualMapCall> virtual_map_calls;
};

// The loader's globals back at their values in the image, the processor
// as the CPU-state table's tests leave it by default.
void reset_loader_state();

std::vector<uint8_t> read_fixture(const char *name);

// A property's bytes, or nothing when the node or property is missing.
std::optional<std::vector<uint8_t>> tree_property(const void *tree, const char *path, const char *name);
std::vector<uint8_t> be32_bytes(uint32_t value);
std::vector<uint8_t> be64_bytes(uint64_t value);
std::vector<uint8_t> string_bytes(const std::string &text);  // with its NUL

// Descriptors of an installed boot memory map.
std::vector<EFI_MEMORY_DESCRIPTOR> map_descriptors(const void *record);

uint32_t address_of(const void *p);
void *pointer_to(uint32_t address);

#endif
