#include <cstring>

#include "loader_test.h"
#include "firmware/memory_map.h"

namespace {

using MemoryMapTest = LoaderTest;

boot_memory_map *const UNTOUCHED = reinterpret_cast<boot_memory_map *>(0x5a5a5a5a);

// Descriptors lie the firmware's DescriptorSize apart, which may be larger
// than the structure.
const EFI_MEMORY_DESCRIPTOR *memory_map_entry(const boot_memory_map *map, uint32_t index)
{
    return reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(map->descriptors + index * map->desc_size);
}

void expect_map_matches_firmware(boot_memory_map *map, const FakeFirmware &fw)
{
    std::vector<EFI_MEMORY_DESCRIPTOR> expected = fw.memory_map();
    EXPECT_EQ(map->desc_size, fw.descriptor_size());
    EXPECT_EQ(map->desc_ver, EFI_MEMORY_DESCRIPTOR_VERSION);
    ASSERT_EQ(map->map_size, expected.size() * fw.descriptor_size());
    for (uint32_t i = 0; i < expected.size(); i++) {
        const EFI_MEMORY_DESCRIPTOR *d = memory_map_entry(map, i);
        EXPECT_EQ(d->Type, expected[i].Type);
        EXPECT_EQ(d->PhysicalStart, expected[i].PhysicalStart);
        EXPECT_EQ(d->NumberOfPages, expected[i].NumberOfPages);
        EXPECT_EQ(d->Attribute, expected[i].Attribute);
    }
}

TEST_F(MemoryMapTest, SnapshotIsAPrivateCopyWithRoomToSpare)
{
    fw.set_memory_map({{0x1000000, 16, EfiReservedMemoryType, 0},
                       {fw.arena_base(), 1024, EfiConventionalMemory, EFI_MEMORY_WB},
                       {0x200000000ull, 1, EfiMemoryMappedIO, EFI_MEMORY_UC}});
    for (uint32_t desc_size : {48u, 40u, 64u}) {
        SCOPED_TRACE(desc_size);
        fw.set_descriptor_size(desc_size);
        boot_memory_map *map = UNTOUCHED;
        ASSERT_EQ(get_boot_memory_map(&map, false), EFI_SUCCESS);
        EXPECT_EQ(map->buffer_size, (3 + 32) * desc_size);
        EXPECT_EQ(map->map_key, fw.map_key());
        expect_map_matches_firmware(map, fw);
        EXPECT_EQ(fw.live_pool().at(map).type, EfiLoaderData);
        EXPECT_EQ(fw.live_pool().at(map).size, 24 + map->buffer_size);
        EXPECT_EQ(fw.table(BOOT_MEMORY_MAP_TABLE_GUID), nullptr);
        fw.boot_services()->FreePool(map);
    }
}

TEST_F(MemoryMapTest, InstalledMapIsTheTableAndItsKeyIsCurrent)
{
    boot_memory_map *map = UNTOUCHED;
    ASSERT_EQ(get_boot_memory_map(&map, true), EFI_SUCCESS);
    EXPECT_EQ(fw.table(BOOT_MEMORY_MAP_TABLE_GUID), map);
    EXPECT_EQ(fw.live_pool().at(map).type, EfiACPIReclaimMemory);
    expect_map_matches_firmware(map, fw);
    // The installation came before the fill, so the key is good for the exit.
    EXPECT_EQ(fw.boot_services()->ExitBootServices(nullptr, map->map_key), EFI_SUCCESS);
}

TEST(MemoryMapFailures, EachFailingCallLeavesNothingBehind)
{
    for (bool install : {false, true}) {
        unsigned calls;
        {
            FakeFirmware fw;
            system_table = fw.system_table();
            boot_memory_map *map;
            ASSERT_EQ(get_boot_memory_map(&map, install), EFI_SUCCESS);
            calls = fw.call_count();
        }
        for (unsigned nth = 1; nth <= calls; nth++) {
            SCOPED_TRACE(testing::Message() << "install " << install << ", call " << nth << " fails");
            FakeFirmware fw;
            system_table = fw.system_table();
            fw.fail_nth_call(nth, EFI_DEVICE_ERROR);
            boot_memory_map *map = UNTOUCHED;
            EFI_STATUS expected = nth == 1 ? EFI_LOAD_ERROR : EFI_DEVICE_ERROR;
            EXPECT_EQ(get_boot_memory_map(&map, install), expected);
            EXPECT_EQ(map, UNTOUCHED);
            EXPECT_TRUE(fw.live_pool().empty());
            EXPECT_EQ(fw.table(BOOT_MEMORY_MAP_TABLE_GUID), nullptr);
            EXPECT_EQ(fw.bad_frees(), 0u);
        }
    }
    system_table = nullptr;
}

TEST_F(MemoryMapTest, ProbeThatDoesNotAskForMoreRoomIsALoadError)
{
    fw.fail_call(Service::GetMemoryMap, 1, EFI_SUCCESS);
    boot_memory_map *map = UNTOUCHED;
    EXPECT_EQ(get_boot_memory_map(&map, true), EFI_LOAD_ERROR);
    EXPECT_EQ(map, UNTOUCHED);
    EXPECT_TRUE(fw.live_pool().empty());
}

}  // namespace
