// The graphics step of the whole boot on the fake firmware: the display
// table the kernel gets, a boot without one, its removal when the boot
// fails, and each firmware call of the step failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "boot_rig.h"
#include "graphics/display_info_table.h"
#include "firmware/efi_graphics.h"
#include "options/video_option.h"

namespace {

constexpr uint32_t BGR = PixelBlueGreenRedReserved8BitPerColor;

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION mode(uint32_t width, uint32_t height, uint32_t format)
{
    return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), {}, width};
}

// As QEMU's ramfb through AAVMF: three BGR modes, 800x600 current, on the
// console-output handle.
FakeGraphicsDevice &add_ramfb(FakeFirmware &fw)
{
    return fw.add_graphics_device({mode(640, 480, BGR), mode(800, 600, BGR), mode(1024, 768, BGR)}, 1, true);
}

// The graphics request is the loader's state too.
class GraphicsBoot : public ::testing::Test {
protected:
    GraphicsBoot() { video_option = {}; }
    ~GraphicsBoot() override { video_option = {}; }
};

const display_info_table *display_table(const FakeFirmware &fw)
{
    return static_cast<const display_info_table *>(fw.table(DISPLAY_INFO_TABLE_GUID));
}

// A 64-byte reclaimable block that is not the installed table: a table
// that was removed but not freed.
bool stray_table_block(const FakeFirmware &fw)
{
    return std::any_of(fw.live_pool().begin(), fw.live_pool().end(), [&](const auto &entry) {
        return entry.second.type == EfiACPIReclaimMemory && entry.second.size == 64 &&
               entry.first != fw.table(DISPLAY_INFO_TABLE_GUID);
    });
}

TEST_F(GraphicsBoot, TheKernelGetsTheTableOfTheModeInForce)
{
    struct Case {
        std::u16string options;
        uint16_t width, height;
    };
    const std::vector<Case> cases = {
        {u"", 800, 600},
        {u"video=efifb:1024x768", 1024, 768},
        {u"video=efifb:mode=0 quiet", 640, 480},
        {u"video=efifb:auto", 1024, 768},
        {u"video=vesafb:auto", 800, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options.begin(), c.options.end()));
        video_option = {};
        FakeFirmware fw;
        BootRig rig(fw);
        FakeGraphicsDevice &device = add_ramfb(fw);
        rig.set_load_options(c.options);
        ASSERT_TRUE(rig.boot().handed_over);
        const display_info_table *table = display_table(fw);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->video_type, 0x70);
        EXPECT_EQ(table->width, c.width);
        EXPECT_EQ(table->height, c.height);
        EXPECT_EQ(device.current_info.HorizontalResolution, c.width);
        EXPECT_EQ(fw.live_pool().at(table).type, EfiACPIReclaimMemory);
        // Line, CPU state, display, memreserve, final map, runtime map.
        EXPECT_EQ(fw.live_pool().size(), 6u);
        EXPECT_EQ(fw.console_text().find("ERROR"), std::string::npos) << fw.console_text();
    }
}

// As virtio-gpu-pci through AAVMF: modes without a framebuffer only. Or no
// graphics output at all.
TEST_F(GraphicsBoot, WithoutAUsableDeviceTheBootGoesOnWithoutATable)
{
    for (bool device : {true, false}) {
        SCOPED_TRACE(device ? "PixelBltOnly device" : "no device");
        FakeFirmware fw;
        BootRig rig(fw);
        if (device)
            fw.add_graphics_device({mode(1024, 768, PixelBltOnly), mode(800, 600, PixelBltOnly)}, 0, true);
        rig.set_load_options(u"video=efifb:list");
        ASSERT_TRUE(rig.boot().handed_over);
        EXPECT_EQ(display_table(fw), nullptr);
        EXPECT_FALSE(stray_table_block(fw));
        EXPECT_EQ(fw.live_pool().size(), 5u);
        EXPECT_EQ(fw.console_text().find("Available graphics modes"), std::string::npos);
    }
}

TEST_F(GraphicsBoot, AFailedBootRemovesTheTableBeforeTheReservationGoes)
{
    FakeFirmware fw;
    BootRig rig(fw);
    add_ramfb(fw);
    rig.install_firmware_tree("uefi-firmware-tree");
    fw.fail_call(Service::ExitBootServices, 1, EFI_INVALID_PARAMETER);
    fw.fail_call(Service::ExitBootServices, 2, EFI_INVALID_PARAMETER);
    BootResult result = rig.boot();
    ASSERT_FALSE(result.handed_over);
    EXPECT_EQ(display_table(fw), nullptr);
    EXPECT_FALSE(stray_table_block(fw));
    EXPECT_TRUE(fw.live_pages().empty());
    // The table's removal and release, then the reservation's.
    const std::vector<Service> &calls = fw.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<Service>(calls.end() - 3, calls.end()),
              (std::vector<Service>{Service::InstallConfigurationTable, Service::FreePool, Service::FreePages}));
}

// What a failure of one call of the step leads to; the boot always goes on.
struct GraphicsStep {
    Service service;
    const char *what;
    uint16_t width;       // of the table the kernel gets, 0 for none
    const char *message;  // a console line it causes, "" for none
    bool firmware_keeps;  // the firmware kept a block it failed to free
};

TEST_F(GraphicsBoot, EachCallOfTheStepFailingInTurn)
{
    const char *NOT_FOUND = "EFI stub: ERROR: Couldn't find requested mode\r\n";
    const char *SET_FAILED = "EFI stub: ERROR: Failed to set requested mode\r\n";
    // The step of a boot with "video=efifb:1024x768", in order.
    const std::vector<GraphicsStep> steps = {
        {Service::LocateHandle, "probe", 0, "", false},
        {Service::AllocatePool, "table", 0, "", false},
        {Service::InstallConfigurationTable, "table", 0, "", false},
        {Service::AllocatePool, "handle list", 0, "", false},
        {Service::LocateHandle, "handle list", 0, "", false},
        {Service::HandleProtocol, "graphics output", 0, "", false},
        {Service::HandleProtocol, "console marker", 1024, "", false},
        {Service::QueryMode, "mode 0", 1024, "", false},
        {Service::FreePool, "mode 0", 1024, "", true},
        {Service::QueryMode, "mode 2", 800, NOT_FOUND, false},
        {Service::FreePool, "mode 2", 1024, "", true},
        {Service::SetMode, "mode 2", 800, SET_FAILED, false},
        {Service::FreePool, "handle list", 1024, "", true},
    };

    // Where the step begins in a good boot, and that it is as listed.
    size_t first;
    {
        video_option = {};
        FakeFirmware fw;
        BootRig rig(fw);
        add_ramfb(fw);
        rig.set_load_options(u"video=efifb:1024x768");
        ASSERT_TRUE(rig.boot().handed_over);
        const std::vector<Service> &calls = fw.calls();
        first = std::find(calls.begin(), calls.end(), Service::LocateHandle) - calls.begin();
        ASSERT_LE(first + steps.size(), calls.size());
        for (size_t i = 0; i < steps.size(); i++)
            EXPECT_EQ(service_name(calls[first + i]), std::string(service_name(steps[i].service))) << steps[i].what;
    }

    for (size_t i = 0; i < steps.size(); i++) {
        const GraphicsStep &step = steps[i];
        SCOPED_TRACE(testing::Message() << service_name(step.service) << " (" << step.what << ")");
        video_option = {};
        FakeFirmware fw;
        BootRig rig(fw);
        add_ramfb(fw);
        rig.set_load_options(u"video=efifb:1024x768");
        fw.fail_nth_call(static_cast<unsigned>(first + i + 1), EFI_DEVICE_ERROR);
        ASSERT_TRUE(rig.boot().handed_over);

        const display_info_table *table = display_table(fw);
        if (step.width == 0) {
            EXPECT_EQ(table, nullptr);
        } else {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->width, step.width);
        }
        EXPECT_FALSE(stray_table_block(fw));
        if (!step.firmware_keeps) {
            EXPECT_EQ(fw.live_pool().size(), table != nullptr ? 6u : 5u);
        }
        std::string console = fw.console_text();
        if (*step.message != 0)
            EXPECT_NE(console.find(step.message), std::string::npos) << console;
        else
            EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
    }
}

}  // namespace
