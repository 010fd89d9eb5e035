// The whole boot with every device the loader uses, each firmware call of
// the good boot failing in turn: graphics output with three modes and a
// "video=" request, a TPM with a crypto-agile log and final events, a RAM
// disk from a LoadFile2 provider (and, in a boot of its own, from "initrd="
// files), a "dtb=" file, an RNG and a "RandomSeed" variable, PCI devices
// under "efi=disable_early_pci_dma", the runtime-properties table. For
// each failure: the status the firmware gets, the loader's error and
// warning lines, the tables left installed, nothing else left allocated,
// and no seed byte in pool memory given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "boot/cpu_state_table.h"
#include "boot/memreserve_table.h"
#include "boot_rig.h"
#include "files/file_loading.h"
#include "files/initrd.h"
#include "firmware/memory_map.h"
#include "graphics/display_info_table.h"
#include "options/video_option.h"
#include "seed/random_seed_table.h"
#include "tpm/tpm_event_log_table.h"

namespace {

constexpr EFI_STATUS INJECTED = EFI_DEVICE_ERROR;
constexpr uint16_t BRIDGE = 0x0604;

enum Table : unsigned { CPU = 1, DISPLAY = 2, TPM_LOG = 4, INITRD = 8, SEED = 16, MEMRESERVE = 32, BOOT_MAP = 64 };
const EFI_GUID TABLE_GUIDS[] = {CPU_STATE_TABLE_GUID,        DISPLAY_INFO_TABLE_GUID, TPM_EVENT_LOG_TABLE_GUID,
                                VORNA_EFI_INITRD_MEDIA_GUID, RANDOM_SEED_TABLE_GUID,  MEMRESERVE_TABLE_GUID,
                                BOOT_MEMORY_MAP_TABLE_GUID};
constexpr unsigned HANDED = CPU | DISPLAY | TPM_LOG | INITRD | SEED | MEMRESERVE | BOOT_MAP;
// What a boot that fails in the device-tree stage leaves: the display table
// and the RAM disk are given back, the other tables stay.
constexpr unsigned LATE = CPU | TPM_LOG | SEED | MEMRESERVE;

// What a failure of one call of the good boot leads to.
struct Outcome {
    bool hands_over;
    EFI_STATUS status;               // when it ends
    std::vector<std::string> lines;  // the loader's error and warning lines, in order
    unsigned tables;                 // the loader's tables left installed
    bool kept;                       // the firmware kept a block or a file it failed to release
};

Outcome boots(std::vector<std::string> lines = {}, unsigned tables = HANDED)
{
    return {true, EFI_SUCCESS, std::move(lines), tables, false};
}

Outcome boots_keeping()
{
    return {true, EFI_SUCCESS, {}, HANDED, true};
}

Outcome ends(EFI_STATUS status, std::vector<std::string> lines, unsigned tables = 0)
{
    return {false, status, std::move(lines), tables, false};
}

struct Step {
    Service service;
    const char *what;
    Outcome outcome;
};

const std::string STAGE_FAILED = "ERROR: Failed to update FDT and exit boot services";
const std::string EXIT_FAILED = "ERROR: Exit boot services failed.";
const std::string RELOCATE_FAILED = "ERROR: Failed to relocate kernel";
const std::string NO_KERNEL_MEMORY = "ERROR: Unable to allocate memory for uncompressed kernel.";
const std::string INITRD_FAILED = "ERROR: Failed to load initrd: 0x80000007";
const std::string NO_SEED = "WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable";
const std::string NO_DTB = "ERROR: Failed to load device tree!";

std::vector<uint8_t> pattern(size_t size, uint8_t salt)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<uint8_t>((i * 131 + salt) ^ (i >> 8));
    return bytes;
}

const std::vector<uint8_t> SEED_VARIABLE = pattern(64, 0x91);

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION mode(uint32_t width, uint32_t height)
{
    return {0, width, height, PixelBlueGreenRedReserved8BitPerColor, {}, width};
}

// The machine and its firmware: every device at once. The TPM has already
// answered an earlier GetEventLog and logged an event since, so the final
// events hold an entry when the loader copies the log.
struct EquippedMachine {
    explicit EquippedMachine(const std::u16string &options, bool provider) : rig(fw)
    {
        video_option = {};
        device_path_from_text = nullptr;
        rig.install_firmware_tree("uefi-firmware-tree");
        rig.install_rt_properties(0x3FFF);
        fw.add_graphics_device({mode(640, 480), mode(800, 600), mode(1024, 768)}, 1, true);
        FakeTcg2 &tpm = fw.install_tcg2();
        EFI_PHYSICAL_ADDRESS location, last;
        BOOLEAN truncated;
        tpm.get_event_log(EFI_TCG2_EVENT_LOG_FORMAT_TCG_2, &location, &last, &truncated);
        tpm.log_event(4, 0x80000003, {'f', 'w'});
        if (provider)
            fw.offer_initrd(pattern(6000, 0x3C));
        fw.add_rng();
        fw.set_variable(u"RandomSeed", RANDOM_SEED_TABLE_GUID,
                        EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, SEED_VARIABLE);
        bridge = fw.add_pci_function({0, 0, 1, 0, BRIDGE, 0x0107});
        fw.add_pci_function({0, 1, 0, 0, 0x00ff, 0x0107});
        EFI_HANDLE volume = fw.add_volume(u"VenHw(image)");
        rig.loaded_image.DeviceHandle = volume;
        fw.offer_device_path_from_text();
        tree_file = read_fixture("uefi-firmware-tree");
        fw.add_file(volume, u"tree.dtb", tree_file);
        fw.add_file(volume, u"a.img", pattern(5000, 0xA1));
        fw.add_file(volume, u"b.img", pattern(4000, 0xB2));
        rig.set_load_options(options);
        line = std::string(options.begin(), options.end());
    }
    ~EquippedMachine()
    {
        video_option = {};
        device_path_from_text = nullptr;
    }

    FakeFirmware fw;
    BootRig rig;
    EFI_HANDLE bridge;
    std::vector<uint8_t> tree_file;
    std::string line;
};

const std::u16string EQUIPPED_OPTIONS =
    u"console=ttyAMA0 video=efifb:1024x768 efi=disable_early_pci_dma dtb=\\tree.dtb";
const std::u16string FILES_OPTIONS = u"console=ttyAMA0 video=efifb:1024x768 efi=disable_early_pci_dma "
                                     u"initrd=\\a.img initrd=\\b.img dtb=\\tree.dtb";

unsigned installed_tables(const FakeFirmware &fw)
{
    unsigned tables = 0;
    for (unsigned i = 0; i < std::size(TABLE_GUIDS); i++)
        tables |= fw.table(TABLE_GUIDS[i]) != nullptr ? 1u << i : 0;
    return tables;
}

bool is_loader_table(const FakeFirmware &fw, const void *block)
{
    return std::any_of(std::begin(TABLE_GUIDS), std::end(TABLE_GUIDS),
                       [&](const EFI_GUID &guid) { return fw.table(guid) == block; });
}

bool starts_with(const void *block, size_t size, const std::vector<uint8_t> &bytes)
{
    return size >= bytes.size() && std::memcmp(block, bytes.data(), bytes.size()) == 0;
}

// The loader's error and warning lines, prefix removed.
std::vector<std::string> problem_lines(const FakeFirmware &fw)
{
    std::vector<std::string> lines;
    std::string text = fw.console_text();
    const std::string prefix = "EFI stub: ";
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        if (line.rfind(prefix, 0) == 0)
            line = line.substr(prefix.size());
        if (line.rfind("ERROR: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// Blocks that are nobody's: neither the line, a table, the runtime map, nor
// at the hand-over the reservation, the tree, the RAM disk or the tree file.
std::vector<std::string> stray_blocks(const EquippedMachine &m, const BootResult &result)
{
    const FakeFirmware &fw = m.fw;
    std::vector<std::string> stray;
    for (const auto &[block, info] : fw.live_pool()) {
        bool line = info.size == m.line.size() + 1 && std::memcmp(block, m.line.c_str(), info.size) == 0;
        bool runtime_map = result.handed_over && !m.rig.virtual_map_calls.empty() &&
                           starts_with(block, info.size, m.rig.virtual_map_calls.back().descriptors);
        if (!line && !runtime_map && !is_loader_table(fw, block))
            stray.push_back("pool: " + std::to_string(info.size) + " bytes of type " + std::to_string(info.type));
    }
    const auto *initrd = static_cast<const initrd_table *>(fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
    for (const auto &[start, run] : fw.live_pages()) {
        uint64_t end = run.start + run.pages * EFI_PAGE_SIZE;
        const void *bytes = pointer_to(static_cast<uint32_t>(start));
        bool owned = initrd != nullptr && initrd->base == start;
        if (result.handed_over) {
            uint32_t destination = result.handover.kernel_destination;
            owned = owned || (start <= destination && destination < end) || bytes == result.handover.device_tree ||
                    starts_with(bytes, run.pages * EFI_PAGE_SIZE, m.tree_file);
        }
        if (!owned)
            stray.push_back("pages: " + std::to_string(run.pages) + " at " + std::to_string(start));
    }
    return stray;
}

// Eight bytes in a row of any seed part the loader was handed.
bool holds_seed_bytes(const std::vector<uint8_t> &memory, const std::vector<std::vector<uint8_t>> &seeds)
{
    for (const std::vector<uint8_t> &seed : seeds) {
        for (size_t at = 0; at + 8 <= seed.size(); at++) {
            if (std::search(memory.begin(), memory.end(), seed.begin() + at, seed.begin() + at + 8) != memory.end())
                return true;
        }
    }
    return false;
}

// The fake RNG counts from 1: the first 32 bytes it hands out.
std::vector<uint8_t> rng_bytes()
{
    std::vector<uint8_t> bytes(32);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

std::string call_name(const FakeFirmware &fw, size_t i, const std::vector<Step> &steps, size_t first)
{
    const char *what = i >= first && i - first < steps.size() ? steps[i - first].what : "?";
    return std::string(service_name(fw.calls()[i])) + " (" + what + ")";
}

// The good boot's calls from call first on are those listed, and it has no
// error or warning to show.
void expect_calls(const FakeFirmware &fw, const std::vector<Step> &steps, size_t first)
{
    std::vector<std::string> expected, actual;
    for (const Step &step : steps)
        expected.push_back(std::string(service_name(step.service)) + " (" + step.what + ")");
    for (size_t i = first; i < fw.calls().size() && i - first < steps.size(); i++)
        actual.push_back(call_name(fw, i, steps, first));
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(problem_lines(fw), std::vector<std::string>{}) << fw.console_text();
}

// Each listed call, the first-th of the good boot onwards, fails in turn.
void fail_each_call(const std::u16string &options, bool provider, const std::vector<Step> &steps, size_t first)
{
    for (size_t i = 0; i < steps.size(); i++) {
        const Step &step = steps[i];
        size_t n = first + i + 1;
        SCOPED_TRACE(testing::Message() << "call " << n << ": " << service_name(step.service) << " (" << step.what
                                        << ")");
        EquippedMachine m(options, provider);
        m.fw.fail_nth_call(static_cast<unsigned>(n), INJECTED);
        BootResult result = m.rig.boot();
        ASSERT_GE(m.fw.calls().size(), n);
        ASSERT_EQ(m.fw.calls()[n - 1], step.service) << "the good boot's order has changed";
        const Outcome &outcome = step.outcome;

        ASSERT_EQ(result.handed_over, outcome.hands_over) << std::hex << result.status << "\n" << m.fw.console_text();
        if (!outcome.hands_over) {
            EXPECT_EQ(result.status, outcome.status);
        }
        EXPECT_EQ(m.fw.exited(), outcome.hands_over);
        EXPECT_EQ(problem_lines(m.fw), outcome.lines) << m.fw.console_text();
        EXPECT_EQ(installed_tables(m.fw), outcome.tables);
        // The firmware's own tables are read and left alone.
        EXPECT_EQ(m.fw.table(EFI_DTB_TABLE_GUID), m.rig.firmware_tree.data());
        EXPECT_EQ(m.fw.table(EFI_RT_PROPERTIES_TABLE_GUID), &m.rig.rt_properties);
        EXPECT_EQ(m.fw.table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID), m.fw.tcg2()->final_events());

        // A block the firmware refused to take back, or a file it would
        // not close, is its own; nothing else may stay.
        std::vector<std::string> stray = stray_blocks(m, result);
        EXPECT_LE(stray.size() + m.fw.open_file_handles(), outcome.kept ? 1u : 0u)
            << testing::PrintToString(stray) << ", " << m.fw.open_file_handles() << " files open";
        EXPECT_EQ(m.fw.bad_frees(), 0u);
        EXPECT_EQ(m.fw.live_events(), 0u);

        std::vector<std::vector<uint8_t>> seeds = {rng_bytes(), SEED_VARIABLE};
        for (const FreedPoolBlock &freed : m.fw.freed_pool())
            EXPECT_FALSE(holds_seed_bytes(freed.bytes, seeds))
                << "seed bytes in a freed block of " << freed.bytes.size() << " bytes";
    }
}

// The good boot's firmware calls in order, each with what its failure does.
const std::vector<Step> &equipped_steps()
{
    const std::string MEASURE_OPTIONS_FAILED = "WARNING: Failed to measure data for event 1: 0x80000007";
    const std::string MEASURE_INITRD_FAILED = "WARNING: Failed to measure data for event 0: 0x80000007";
    const std::string PCI_HANDLES_FAILED = "ERROR: Failed to locate PCI I/O handles'";
    static const std::vector<Step> steps = {
        {Service::HandleProtocol, "loaded image", ends(INJECTED, {"ERROR: Failed to get loaded image protocol"})},
        // The load options are measured unless there is no TPM to take them.
        {Service::LocateProtocol, "TPM: load options", boots()},
        {Service::AllocatePool, "TPM: load options event", boots({MEASURE_OPTIONS_FAILED})},
        {Service::HashLogExtendEvent, "TPM: load options", boots({MEASURE_OPTIONS_FAILED})},
        {Service::FreePool, "TPM: load options event", boots_keeping()},
        {Service::AllocatePool, "command line",
         ends(EFI_OUT_OF_RESOURCES, {"ERROR: getting command line via LOADED_IMAGE_PROTOCOL"})},
        {Service::AllocatePool, "the parser's copy", ends(INJECTED, {"ERROR: Failed to parse options"})},
        {Service::FreePool, "the parser's copy", boots_keeping()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Booting", boots()},
        {Service::GetMemoryMap, "placement: probe", ends(EFI_LOAD_ERROR, {NO_KERNEL_MEMORY, RELOCATE_FAILED})},
        {Service::AllocatePool, "placement: snapshot", ends(INJECTED, {NO_KERNEL_MEMORY, RELOCATE_FAILED})},
        {Service::GetMemoryMap, "placement: fill", ends(INJECTED, {NO_KERNEL_MEMORY, RELOCATE_FAILED})},
        {Service::AllocatePages, "placement: 34 MiB", ends(EFI_NOT_FOUND, {NO_KERNEL_MEMORY, RELOCATE_FAILED})},
        {Service::FreePool, "placement: snapshot", boots_keeping()},
        {Service::FreePages, "placement: head", boots_keeping()},
        {Service::FreePages, "placement: tail", boots_keeping()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "mode report", boots()},
        {Service::AllocatePool, "CPU state table", ends(INJECTED, {"ERROR: allocate_pool() failed"})},
        {Service::InstallConfigurationTable, "CPU state table",
         ends(INJECTED, {"ERROR: install_configuration_table() failed"})},
        // Graphics: any failure up to the device's protocol costs the
        // display table, quietly; later ones only the requested mode.
        {Service::LocateHandle, "graphics: probe", boots({}, HANDED & ~DISPLAY)},
        {Service::AllocatePool, "display table", boots({}, HANDED & ~DISPLAY)},
        {Service::InstallConfigurationTable, "display table", boots({}, HANDED & ~DISPLAY)},
        {Service::AllocatePool, "graphics: handle list", boots({}, HANDED & ~DISPLAY)},
        {Service::LocateHandle, "graphics: handle list", boots({}, HANDED & ~DISPLAY)},
        {Service::HandleProtocol, "graphics output", boots({}, HANDED & ~DISPLAY)},
        {Service::HandleProtocol, "console marker", boots()},
        {Service::QueryMode, "mode 0", boots()},
        {Service::FreePool, "mode 0", boots_keeping()},
        {Service::QueryMode, "mode 2", boots({"ERROR: Couldn't find requested mode"})},
        {Service::FreePool, "mode 2", boots_keeping()},
        {Service::SetMode, "mode 2", boots({"ERROR: Failed to set requested mode"})},
        {Service::FreePool, "graphics: handle list", boots_keeping()},
        // The event log: without the crypto-agile answer the 1.2 log is copied.
        {Service::LocateProtocol, "TPM: event log", boots({}, HANDED & ~TPM_LOG)},
        {Service::GetEventLog, "TPM: crypto-agile log", boots()},
        {Service::AllocatePool, "TPM: log table",
         boots({"ERROR: Unable to allocate memory for event log"}, HANDED & ~TPM_LOG)},
        {Service::InstallConfigurationTable, "TPM: log table", boots({}, HANDED & ~TPM_LOG)},
        // The RAM disk from the provider: a failure other than NOT_FOUND is
        // only reported; the boot goes on without one.
        {Service::LocateDevicePath, "initrd media path", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::HandleProtocol, "initrd: LoadFile2", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::LoadFile, "initrd: probe", boots({"ERROR: Failed to load initrd: 0x80000001"}, HANDED & ~INITRD)},
        {Service::AllocatePages, "initrd: pages", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::LoadFile, "initrd: load", boots({"ERROR: Failed to load initrd: 0x80000001"}, HANDED & ~INITRD)},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Loaded initrd", boots()},
        {Service::LocateProtocol, "TPM: initrd", boots()},
        {Service::AllocatePool, "TPM: initrd event", boots({MEASURE_INITRD_FAILED})},
        {Service::HashLogExtendEvent, "TPM: initrd", boots({MEASURE_INITRD_FAILED})},
        {Service::FreePool, "TPM: initrd event", boots_keeping()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Measured initrd", boots()},
        {Service::AllocatePool, "initrd table", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::InstallConfigurationTable, "initrd table", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        // The seed: either source alone still makes a table.
        {Service::LocateProtocol, "RNG", boots()},
        {Service::GetVariable, "RandomSeed: probe", boots()},
        {Service::AllocatePool, "seed table",
         boots({"WARNING: Failed to allocate memory for RNG seed."}, HANDED & ~SEED)},
        {Service::GetRNG, "RNG: raw", boots()},
        {Service::GetVariable, "RandomSeed: read", boots()},
        {Service::SetVariable, "RandomSeed: delete", boots()},
        {Service::InstallConfigurationTable, "seed table", boots({NO_SEED}, HANDED & ~SEED)},
        {Service::AllocatePool, "memreserve",
         boots({"ERROR: Failed to allocate memreserve entry!"}, HANDED & ~MEMRESERVE)},
        {Service::InstallConfigurationTable, "memreserve",
         boots({"ERROR: Failed to install memreserve config table!"}, HANDED & ~MEMRESERVE)},
        // From here a failure that ends the boot gives back the display
        // table and the RAM disk; the other tables stay.
        {Service::GetMemoryMap, "runtime map: probe",
         ends(EFI_LOAD_ERROR, {"ERROR: Unable to retrieve UEFI memory map.", STAGE_FAILED}, LATE)},
        {Service::AllocatePool, "runtime map",
         ends(INJECTED, {"ERROR: Unable to retrieve UEFI memory map.", STAGE_FAILED}, LATE)},
        // Secure Boot state unknown: the "dtb=" file is not read.
        {Service::GetVariable, "SecureBoot",
         boots({"ERROR: Could not determine UEFI Secure Boot status.", "ERROR: Ignoring DTB from command line."})},
        // The file's name is no device path: it is read from the image's
        // volume, sized first, then read into the block allocated for it.
        {Service::LocateProtocol, "dtb: text to path", boots()},
        {Service::ConvertTextToDevicePath, "dtb: name", boots()},
        {Service::LocateDevicePath, "dtb: file system", boots()},
        {Service::FreePool, "dtb: converted path", boots_keeping()},
        {Service::HandleProtocol, "dtb: image volume",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to handle fs_proto", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::OpenVolume, "dtb: root",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to open volume", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileOpen, "dtb: tree.dtb",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to open file: tree.dtb", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileGetInfo, "dtb: size",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to get file info", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileClose, "dtb: sized file", boots_keeping()},
        {Service::FileClose, "dtb: sizing root", boots_keeping()},
        {Service::AllocatePages, "dtb: buffer",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to allocate memory for files", NO_DTB, STAGE_FAILED}, LATE)},
        // The reading pass: a failure gives the block back.
        {Service::ConvertTextToDevicePath, "dtb: name again", boots()},
        {Service::LocateDevicePath, "dtb: file system again", boots()},
        {Service::FreePool, "dtb: converted path again", boots_keeping()},
        {Service::HandleProtocol, "dtb: image volume again",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to handle fs_proto", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::OpenVolume, "dtb: reading root",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to open volume", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileOpen, "dtb: tree.dtb again",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to open file: tree.dtb", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileGetInfo, "dtb: size again",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to get file info", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileRead, "dtb: read",
         ends(EFI_LOAD_ERROR, {"ERROR: Failed to read file", NO_DTB, STAGE_FAILED}, LATE)},
        {Service::FileClose, "dtb: read file", boots_keeping()},
        {Service::FileClose, "dtb: reading root", boots_keeping()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Using DTB", boots()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Exiting", boots()},
        {Service::AllocatePages, "new tree",
         ends(EFI_LOAD_ERROR, {"ERROR: Unable to allocate memory for new device tree.", STAGE_FAILED}, LATE)},
        // Bus-master disable: what fails is skipped, the exit goes on.
        {Service::LocateHandle, "PCI: probe", boots({PCI_HANDLES_FAILED})},
        {Service::AllocatePool, "PCI: handle list", boots({"ERROR: Failed to allocate memory for 'pci_handle'"})},
        {Service::LocateHandle, "PCI: handle list", boots({PCI_HANDLES_FAILED})},
        {Service::HandleProtocol, "PCI: bridge", boots()},
        {Service::GetLocation, "PCI: bridge", boots()},
        {Service::HandleProtocol, "PCI: device", boots()},
        {Service::GetLocation, "PCI: device", boots()},
        {Service::PciRead, "PCI: device class", boots()},
        {Service::DisconnectController, "PCI: device", boots()},
        {Service::HandleProtocol, "PCI: bridge", boots()},
        {Service::PciRead, "PCI: bridge class", boots()},
        {Service::PciRead, "PCI: bridge command", boots()},
        {Service::PciWrite, "PCI: bridge command", boots({"ERROR: Failed to disable PCI busmastering"})},
        {Service::HandleProtocol, "PCI: device", boots()},
        {Service::PciRead, "PCI: device class", boots()},
        {Service::FreePool, "PCI: handle list", boots_keeping()},
        {Service::GetMemoryMap, "final map: probe", ends(EFI_LOAD_ERROR, {EXIT_FAILED, STAGE_FAILED}, LATE)},
        {Service::AllocatePool, "final map", ends(EFI_LOAD_ERROR, {EXIT_FAILED, STAGE_FAILED}, LATE)},
        {Service::InstallConfigurationTable, "final map", ends(EFI_LOAD_ERROR, {EXIT_FAILED, STAGE_FAILED}, LATE)},
        {Service::GetMemoryMap, "final map: fill", ends(EFI_LOAD_ERROR, {EXIT_FAILED, STAGE_FAILED}, LATE)},
        {Service::ExitBootServices, "exit", ends(EFI_LOAD_ERROR, {EXIT_FAILED, STAGE_FAILED}, LATE | BOOT_MAP)},
        {Service::SetVirtualAddressMap, "virtual map", boots()},
    };
    return steps;
}

// The RAM disk step of a boot without the provider, from two "initrd="
// files on the image's volume, in order from its first call: both files
// are sized, one block is allocated for both, then each is read into place.
// Every failure is only reported.
const std::vector<Step> &initrd_file_steps()
{
    auto refused = [](std::string line) { return boots({std::move(line), INITRD_FAILED}, HANDED & ~INITRD); };
    static const std::vector<Step> steps = {
        // NOT_FOUND in the good boot: the files are read instead.
        {Service::LocateDevicePath, "initrd media path", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::LocateProtocol, "initrd: text to path", boots()},
        {Service::ConvertTextToDevicePath, "a.img: name", boots()},
        {Service::LocateDevicePath, "a.img: file system", boots()},
        {Service::FreePool, "a.img: converted path", boots_keeping()},
        {Service::HandleProtocol, "a.img: image volume", refused("ERROR: Failed to handle fs_proto")},
        {Service::OpenVolume, "a.img: sizing root", refused("ERROR: Failed to open volume")},
        {Service::FileOpen, "a.img", refused("ERROR: Failed to open file: a.img")},
        {Service::FileGetInfo, "a.img: size", refused("ERROR: Failed to get file info")},
        {Service::FileClose, "a.img: sized file", boots_keeping()},
        {Service::FileClose, "a.img: sizing root", boots_keeping()},
        {Service::ConvertTextToDevicePath, "b.img: name", boots()},
        {Service::LocateDevicePath, "b.img: file system", boots()},
        {Service::FreePool, "b.img: converted path", boots_keeping()},
        {Service::HandleProtocol, "b.img: image volume", refused("ERROR: Failed to handle fs_proto")},
        {Service::OpenVolume, "b.img: sizing root", refused("ERROR: Failed to open volume")},
        {Service::FileOpen, "b.img", refused("ERROR: Failed to open file: b.img")},
        {Service::FileGetInfo, "b.img: size", refused("ERROR: Failed to get file info")},
        {Service::FileClose, "b.img: sized file", boots_keeping()},
        {Service::FileClose, "b.img: sizing root", boots_keeping()},
        {Service::AllocatePages, "initrd: buffer", refused("ERROR: Failed to allocate memory for files")},
        // The reading pass: a failure gives the block back.
        {Service::ConvertTextToDevicePath, "a.img: name again", boots()},
        {Service::LocateDevicePath, "a.img: file system again", boots()},
        {Service::FreePool, "a.img: converted path again", boots_keeping()},
        {Service::HandleProtocol, "a.img: image volume again", refused("ERROR: Failed to handle fs_proto")},
        {Service::OpenVolume, "a.img: reading root", refused("ERROR: Failed to open volume")},
        {Service::FileOpen, "a.img again", refused("ERROR: Failed to open file: a.img")},
        {Service::FileGetInfo, "a.img: size again", refused("ERROR: Failed to get file info")},
        {Service::FileRead, "a.img: read", refused("ERROR: Failed to read file")},
        {Service::FileClose, "a.img: read file", boots_keeping()},
        {Service::FileClose, "a.img: reading root", boots_keeping()},
        {Service::ConvertTextToDevicePath, "b.img: name again", boots()},
        {Service::LocateDevicePath, "b.img: file system again", boots()},
        {Service::FreePool, "b.img: converted path again", boots_keeping()},
        {Service::HandleProtocol, "b.img: image volume again", refused("ERROR: Failed to handle fs_proto")},
        {Service::OpenVolume, "b.img: reading root", refused("ERROR: Failed to open volume")},
        {Service::FileOpen, "b.img again", refused("ERROR: Failed to open file: b.img")},
        {Service::FileGetInfo, "b.img: size again", refused("ERROR: Failed to get file info")},
        {Service::FileRead, "b.img: read", refused("ERROR: Failed to read file")},
        {Service::FileClose, "b.img: read file", boots_keeping()},
        {Service::FileClose, "b.img: reading root", boots_keeping()},
        {Service::OutputString, "prefix", boots()},
        {Service::OutputString, "Loaded initrd", boots()},
        {Service::AllocatePool, "initrd table", boots({INITRD_FAILED}, HANDED & ~INITRD)},
        {Service::InstallConfigurationTable, "initrd table", boots({INITRD_FAILED}, HANDED & ~INITRD)},
    };
    return steps;
}

TEST(EquippedBootFaults, TheGoodBootUsesEveryDeviceAndCallsTheFirmwareInThisOrder)
{
    EquippedMachine m(EQUIPPED_OPTIONS, true);
    ASSERT_TRUE(m.rig.boot().handed_over) << m.fw.console_text();
    expect_calls(m.fw, equipped_steps(), 0);
    EXPECT_EQ(m.fw.call_count(), equipped_steps().size());

    const auto *display = static_cast<const display_info_table *>(m.fw.table(DISPLAY_INFO_TABLE_GUID));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->width, 1024);
    const auto *log = static_cast<const tpm_event_log_table *>(m.fw.table(TPM_EVENT_LOG_TABLE_GUID));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->version, 2);
    EXPECT_GT(log->final_events_size, 0u);
    const auto *initrd = static_cast<const initrd_table *>(m.fw.table(VORNA_EFI_INITRD_MEDIA_GUID));
    ASSERT_NE(initrd, nullptr);
    EXPECT_EQ(initrd->size, 6000u);
    const auto *seed = static_cast<const random_seed_table *>(m.fw.table(RANDOM_SEED_TABLE_GUID));
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->size, 32 + SEED_VARIABLE.size());
    EXPECT_EQ(m.fw.pci_command(m.bridge), 0x0103);
    EXPECT_EQ(m.rig.virtual_map_calls.size(), 1u);
}

TEST(EquippedBootFaults, EachCallFailingInTurn)
{
    fail_each_call(EQUIPPED_OPTIONS, true, equipped_steps(), 0);
}

TEST(EquippedBootFaults, EachCallOfTheInitrdFilesFailingInTurn)
{
    size_t first;
    {
        EquippedMachine m(FILES_OPTIONS, false);
        ASSERT_TRUE(m.rig.boot().handed_over) << m.fw.console_text();
        const std::vector<Service> &calls = m.fw.calls();
        first = std::find(calls.begin(), calls.end(), Service::LocateDevicePath) - calls.begin();
        expect_calls(m.fw, initrd_file_steps(), first);
    }
    fail_each_call(FILES_OPTIONS, false, initrd_file_steps(), first);
}

}  // namespace
