// setup_graphics on fake graphics devices: which device is chosen, each
// kind of request, the mode list with its key wait, and the failures; on
// every path the handle list and the mode blocks go back to the firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "options/boot_option_flags.h"
#include "graphics/graphics_setup.h"
#include "graphics/graphics_step.h"
#include "loader_test.h"
#include "options/video_option.h"

namespace {

constexpr uint32_t RGB = PixelRedGreenBlueReserved8BitPerColor;
constexpr uint32_t BGR = PixelBlueGreenRedReserved8BitPerColor;
constexpr uint32_t MASK = PixelBitMask;
constexpr uint32_t BLT = PixelBltOnly;
// Out of range, and negative when read as a signed number.
constexpr uint32_t NEGATIVE = 0x80000000u;
constexpr uint32_t ALL_ONES = 0xffffffffu;

constexpr EFI_PIXEL_BITMASK RGB565 = {0xf800, 0x07e0, 0x001f, 0};
constexpr EFI_PIXEL_BITMASK XRGB = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};

constexpr uint64_t TEN_SECONDS_100NS = 100000000;

EFI_GRAPHICS_OUTPUT_MODE_INFORMATION mode(uint32_t width, uint32_t height, uint32_t format,
                                          EFI_PIXEL_BITMASK masks = {})
{
    return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), masks, width};
}

// What QEMU's ramfb offers through AAVMF: three BGR modes, 800x600 current.
std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> ramfb_modes()
{
    return {mode(640, 480, BGR), mode(800, 600, BGR), mode(1024, 768, BGR)};
}

const std::string INVALID_MODE = "EFI stub: ERROR: Requested mode is invalid\r\n";
const std::string NO_MODE_INFO = "EFI stub: ERROR: Couldn't get mode information\r\n";
const std::string INVALID_FORMAT = "EFI stub: ERROR: Invalid PixelFormat\r\n";
const std::string NOT_FOUND = "EFI stub: ERROR: Couldn't find requested mode\r\n";
const std::string SET_FAILED = "EFI stub: ERROR: Failed to set requested mode\r\n";
const std::string LEGEND = "  * = current mode\r\n  - = unusable mode\r\n";
const std::string PROMPT = "\r\nPress any key to continue (or wait 10 seconds)\r\n";
const std::string NO_KEY = "EFI stub: ERROR: Unable to read key, continuing in 10 seconds\r\n";

class GraphicsSetupTest : public LoaderTest {
protected:
    GraphicsSetupTest()
    {
        video_option = {};
        std::memset(&table, 0, sizeof(table));
    }
    ~GraphicsSetupTest() override { video_option = {}; }

    FakeGraphicsDevice &add(std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes, uint32_t current,
                            bool console_out = false)
    {
        devices++;
        return fw.add_graphics_device(std::move(modes), current, console_out);
    }

    // With what the caller's probe would have reported.
    EFI_STATUS setup(const char *option = nullptr)
    {
        if (option != nullptr)
            parse_video_option(option);
        EFI_STATUS status = setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, devices * sizeof(EFI_HANDLE));
        // The handle list and every mode block are given back.
        EXPECT_TRUE(fw.live_pool().empty());
        EXPECT_EQ(fw.bad_frees(), 0u);
        return status;
    }

    bool table_untouched() const
    {
        const auto *p = reinterpret_cast<const uint8_t *>(&table);
        return std::all_of(p, p + sizeof(table), [](uint8_t b) { return b == 0; });
    }

    display_info_table table;
    uint32_t devices = 0;
};

TEST_F(GraphicsSetupTest, NoRequestDescribesTheCurrentMode)
{
    FakeGraphicsDevice &device = add(ramfb_modes(), 1, true);
    ASSERT_EQ(setup(), EFI_SUCCESS);
    EXPECT_EQ(table.width, 800);
    EXPECT_EQ(table.height, 600);
    EXPECT_EQ(table.red_pos, 16);
    EXPECT_EQ(table.framebuffer_base_low, 0x80000000u);
    EXPECT_TRUE(device.queried.empty());
    EXPECT_TRUE(device.set_mode.empty());
    EXPECT_EQ(fw.console_text(), "");
}

// Each device has one mode whose width names it.
struct DeviceSpec {
    uint32_t format;
    bool console_out;
    enum { WHOLE, NO_MODE, NO_INFO, SHORT_INFO, WIDE_LINE, NO_FRAMEBUFFER, NULL_INTERFACE } shape = WHOLE;
};

TEST(GraphicsChoice, UsableCurrentModeFirstThenTheConsoleMarker)
{
    struct Case {
        const char *what;
        std::vector<DeviceSpec> devices;
        int chosen;  // index, -1 for none
    };
    const std::vector<Case> cases = {
        {"the console's device wins over an earlier one", {{BGR, false}, {RGB, true}}, 1},
        {"the first console device ends the search", {{BGR, true}, {RGB, true}}, 0},
        {"without a marker the first usable one", {{BLT, false}, {MASK, false}, {RGB, false}}, 1},
        {"a console device without a framebuffer is passed over", {{BLT, true}, {RGB, false}}, 1},
        {"no framebuffer anywhere", {{BLT, true}, {BLT, false}}, -1},
        {"out-of-range formats are no framebuffer", {{NEGATIVE, true}, {ALL_ONES, true}, {BGR, false}}, 2},
        {"only out-of-range formats", {{NEGATIVE, true}, {ALL_ONES, false}}, -1},
        {"no mode record", {{RGB, true, DeviceSpec::NO_MODE}, {BGR, false}}, 1},
        {"no current-mode information", {{RGB, true, DeviceSpec::NO_INFO}, {BGR, false}}, 1},
        {"neither has a mode", {{RGB, true, DeviceSpec::NO_MODE}, {RGB, true, DeviceSpec::NO_INFO}}, -1},
        // Hostile current modes: never read past, never described.
        {"information shorter than the structure", {{RGB, true, DeviceSpec::SHORT_INFO}, {BGR, false}}, 1},
        {"a line length the table cannot hold", {{RGB, true, DeviceSpec::WIDE_LINE}, {BGR, false}}, 1},
        {"no framebuffer address", {{RGB, true, DeviceSpec::NO_FRAMEBUFFER}, {BGR, false}}, 1},
        {"a NULL interface with success", {{RGB, true, DeviceSpec::NULL_INTERFACE}, {BGR, false}}, 1},
        {"only hostile ones", {{RGB, true, DeviceSpec::SHORT_INFO}, {RGB, true, DeviceSpec::NULL_INTERFACE}}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirmware fw;
        system_table = fw.system_table();
        for (size_t i = 0; i < c.devices.size(); i++) {
            const DeviceSpec &spec = c.devices[i];
            if (spec.shape == DeviceSpec::NULL_INTERFACE) {
                fw.install_protocol(fw.new_handle(), EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr);
                continue;
            }
            FakeGraphicsDevice &device = fw.add_graphics_device(
                {mode(1000 + static_cast<uint32_t>(i), 100, spec.format)}, 0, spec.console_out);
            if (spec.shape == DeviceSpec::NO_MODE)
                device.protocol.Mode = nullptr;
            if (spec.shape == DeviceSpec::NO_INFO)
                device.mode.Info = nullptr;
            if (spec.shape == DeviceSpec::SHORT_INFO)
                device.mode.SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) - 1;
            if (spec.shape == DeviceSpec::WIDE_LINE)
                device.current_info.PixelsPerScanLine = 16384;  // 65536 bytes a line
            if (spec.shape == DeviceSpec::NO_FRAMEBUFFER)
                device.mode.FrameBufferBase = 0;
        }
        display_info_table table{};
        EFI_STATUS status = setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                           static_cast<UINTN>(c.devices.size() * sizeof(EFI_HANDLE)));
        if (c.chosen < 0) {
            EXPECT_EQ(status, EFI_NOT_FOUND);
            EXPECT_EQ(table.video_type, 0);
        } else {
            EXPECT_EQ(status, EFI_SUCCESS);
            EXPECT_EQ(table.width, 1000 + c.chosen);
        }
        EXPECT_TRUE(fw.live_pool().empty());
        system_table = nullptr;
    }
}

TEST_F(GraphicsSetupTest, AHandleWhoseProtocolCannotBeHadIsPassedOver)
{
    add({mode(1000, 100, RGB)}, 0, true);
    add({mode(1001, 100, RGB)}, 0, false);
    fw.fail_call(Service::HandleProtocol, 1, EFI_UNSUPPORTED);
    ASSERT_EQ(setup(), EFI_SUCCESS);
    EXPECT_EQ(table.width, 1001);
}

TEST_F(GraphicsSetupTest, HandleListFailures)
{
    add(ramfb_modes(), 1, true);
    fw.fail_call(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(setup(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(fw.call_count(Service::LocateHandle), 0u);

    fw.fail_call(Service::LocateHandle, 1, EFI_DEVICE_ERROR);
    EXPECT_EQ(setup(), EFI_DEVICE_ERROR);
    EXPECT_TRUE(table_untouched());

    // A handle that appeared after the caller's probe.
    add({mode(1024, 768, RGB)}, 0, false);
    EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_BUFFER_TOO_SMALL);
    EXPECT_TRUE(fw.live_pool().empty());
    EXPECT_TRUE(table_untouched());
}

// One request on the ramfb-like device (modes 640x480, 800x600 and
// 1024x768 BGR, 800x600 current) or on a device of the case's own.
struct RequestCase {
    const char *option;
    std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
    uint32_t current;
    std::vector<uint32_t> set_mode;  // SetMode calls
    std::string console;
    uint16_t width, height;  // what the table describes
};

void run_requests(const std::vector<RequestCase> &cases, unsigned failing_query = 0)
{
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.option);
        FakeFirmware fw;
        system_table = fw.system_table();
        video_option = {};
        parse_video_option(c.option);
        FakeGraphicsDevice &device = fw.add_graphics_device(c.modes, c.current, true);
        if (failing_query != 0)
            fw.fail_call(Service::QueryMode, failing_query, EFI_DEVICE_ERROR);
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
        EXPECT_EQ(device.set_mode, c.set_mode);
        EXPECT_EQ(fw.console_text(), c.console);
        EXPECT_EQ(table.width, c.width);
        EXPECT_EQ(table.height, c.height);
        EXPECT_TRUE(fw.live_pool().empty());
        video_option = {};
        system_table = nullptr;
    }
}

TEST(GraphicsRequest, ModeNumber)
{
    const auto ramfb = ramfb_modes();
    const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> odd = {
        mode(800, 600, RGB), mode(1024, 768, BLT), mode(1280, 1024, NEGATIVE), mode(640, 480, MASK, RGB565)};
    run_requests({
        {"mode=2", ramfb, 1, {2}, "", 1024, 768},
        {"mode=0", ramfb, 1, {0}, "", 640, 480},
        {"mode=1", ramfb, 1, {}, "", 800, 600},
        {"mode=3", ramfb, 1, {}, INVALID_MODE, 800, 600},
        {"mode=0xffffffff", ramfb, 1, {}, INVALID_MODE, 800, 600},
        // Too large for the field: not mode 2 by its low 32 bits.
        {"mode=4294967298", ramfb, 1, {}, INVALID_MODE, 800, 600},
        {"mode=1", odd, 0, {}, INVALID_FORMAT, 800, 600},
        {"mode=2", odd, 0, {}, INVALID_FORMAT, 800, 600},
        {"mode=3", odd, 0, {3}, "", 640, 480},
    });
    run_requests({{"mode=2", ramfb, 1, {}, NO_MODE_INFO, 800, 600}}, 1);
}

TEST(GraphicsRequest, Resolution)
{
    const std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> mixed = {
        mode(800, 600, RGB),  mode(1024, 768, BLT),        mode(1024, 768, MASK, RGB565), mode(1024, 768, BGR),
        mode(1024, 768, RGB), mode(1024, 768, MASK, XRGB), mode(1280, 1024, NEGATIVE),
    };
    run_requests({
        {"1024x768", ramfb_modes(), 1, {2}, "", 1024, 768},
        {"800x600", ramfb_modes(), 1, {}, "", 800, 600},
        // The current mode is taken although a lower-numbered one matches.
        {"800x600", {mode(800, 600, BGR), mode(800, 600, BGR)}, 1, {}, "", 800, 600},
        {"1024x768-rgb", ramfb_modes(), 1, {}, NOT_FOUND, 800, 600},
        {"1024x768-bgr", ramfb_modes(), 1, {2}, "", 1024, 768},
        {"1024x768-24", ramfb_modes(), 1, {}, NOT_FOUND, 800, 600},
        {"1024X768", ramfb_modes(), 1, {}, "", 800, 600},
        // Numbers too large for their fields match no mode.
        {"4294968320x768", ramfb_modes(), 1, {}, NOT_FOUND, 800, 600},
        {"1024x768-288", ramfb_modes(), 1, {}, NOT_FOUND, 800, 600},
        // Without a suffix the first usable mode of the size, the
        // bit-mask one included; PixelBltOnly never.
        {"1024x768", mixed, 0, {2}, "", 1024, 768},
        {"1024x768-rgb", mixed, 0, {4}, "", 1024, 768},
        {"1024x768-bgr", mixed, 0, {3}, "", 1024, 768},
        {"1024x768-16", mixed, 0, {2}, "", 1024, 768},
        {"1024x768-32", mixed, 0, {3}, "", 1024, 768},
        {"1024x768-32", {mode(800, 600, RGB), mode(1024, 768, MASK, XRGB)}, 0, {1}, "", 1024, 768},
        {"1280x1024", mixed, 0, {}, NOT_FOUND, 800, 600},
        {"640x480", mixed, 0, {}, NOT_FOUND, 800, 600},
    });
    // A mode whose information cannot be had is skipped without a word.
    run_requests(
        {{"1024x768", {mode(800, 600, RGB), mode(1024, 768, RGB), mode(1024, 768, BGR)}, 0, {2}, "", 1024, 768}}, 1);
}

TEST(GraphicsRequest, LargestMode)
{
    const auto current = mode(800, 600, RGB);
    const auto mask16 = mode(1024, 768, MASK, RGB565);
    const auto rgb = mode(1024, 768, RGB);
    run_requests({
        {"auto", ramfb_modes(), 1, {2}, "", 1024, 768},
        // A larger area wins; at equal area the larger depth; at equal
        // area and depth the first met.
        {"auto", {current, mask16, rgb}, 0, {2}, "", 1024, 768},
        {"auto", {current, rgb, mask16}, 0, {1}, "", 1024, 768},
        {"auto", {current, rgb, mode(1024, 768, BGR)}, 0, {1}, "", 1024, 768},
        {"auto", {mode(640, 480, MASK, RGB565), mode(320, 200, RGB), mode(640, 480, RGB)}, 0, {2}, "", 640, 480},
        {"auto", {mode(640, 480, RGB), mode(320, 200, RGB)}, 0, {}, "", 640, 480},
        {"auto", {mode(640, 480, RGB), mode(640, 480, BGR)}, 0, {}, "", 640, 480},
        // Modes without a framebuffer never win.
        {"auto", {current, mode(1920, 1080, BLT), mode(1920, 1080, ALL_ONES)}, 0, {}, "", 800, 600},
    });
    run_requests({{"auto", {current, mode(1920, 1080, RGB), rgb}, 0, {2}, "", 1024, 768}}, 1);
}

TEST(GraphicsRequest, SetModeFailureStillDescribesTheCurrentMode)
{
    FakeFirmware fw;
    system_table = fw.system_table();
    parse_video_option("1024x768");
    FakeGraphicsDevice &device = fw.add_graphics_device(ramfb_modes(), 1, true);
    fw.fail_call(Service::SetMode, 1, EFI_DEVICE_ERROR);
    display_info_table table{};
    EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
    EXPECT_EQ(device.set_mode, std::vector<uint32_t>{2});
    EXPECT_EQ(fw.console_text(), SET_FAILED);
    EXPECT_EQ(table.width, 800);
    EXPECT_EQ(table.video_type, 0x70);
    EXPECT_TRUE(fw.live_pool().empty());
    video_option = {};
    system_table = nullptr;
}

// The list's modes: every format word, the marks, and a mode whose
// information cannot be had (mode 3: the fourth QueryMode).
std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> list_modes()
{
    return {mode(640, 480, RGB),  mode(800, 600, BGR),   mode(1024, 768, MASK, RGB565), mode(1280, 1024, RGB),
            mode(320, 200, MASK), mode(1920, 1080, BLT), mode(1600, 1200, ALL_ONES)};
}

const std::string LIST_TEXT = "Available graphics modes are 0-6\r\n" + LEGEND +
                              "Mode   0   : Resolution 640x480-rgb\r\n"
                              "Mode   1 * : Resolution 800x600-bgr\r\n"
                              "Mode   2   : Resolution 1024x768-16\r\n"
                              "Mode   4   : Resolution 320x200-\r\n"
                              "Mode   5  -: Resolution 1920x1080-blt\r\n"
                              "Mode   6  -: Resolution 1600x1200-xxx\r\n" +
                              PROMPT;

TEST(GraphicsList, PrintsEveryModeWhateverTheLevelAndGoesOnAfterAKey)
{
    for (uint32_t level : {LOG_LEVEL_DEFAULT, 4u}) {
        SCOPED_TRACE(level == 4 ? "quiet" : "default level");
        FakeFirmware fw;
        system_table = fw.system_table();
        log_level = level;
        parse_video_option("list");
        FakeGraphicsDevice &device = fw.add_graphics_device(list_modes(), 1, true);
        fw.fail_call(Service::QueryMode, 4, EFI_DEVICE_ERROR);
        fw.queue_key({0, u' '}, 2000000);
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
        EXPECT_EQ(fw.console_text(), LIST_TEXT);
        EXPECT_EQ(fw.now_100ns(), 20000000u);
        EXPECT_TRUE(device.set_mode.empty());
        EXPECT_EQ(table.width, 800);
        EXPECT_TRUE(fw.live_pool().empty());
        EXPECT_EQ(fw.live_events(), 0u);
        video_option = {};
        system_table = nullptr;
    }
    log_level = LOG_LEVEL_DEFAULT;
}

TEST_F(GraphicsSetupTest, ListGoesOnAfterTenSecondsWithoutAKey)
{
    add(ramfb_modes(), 1, true);
    fw.queue_key({0, u'x'}, 30000000);
    ASSERT_EQ(setup("list"), EFI_SUCCESS);
    EXPECT_EQ(fw.now_100ns(), TEN_SECONDS_100NS);
    EXPECT_EQ(fw.console_text(), "Available graphics modes are 0-2\r\n" + LEGEND +
                                     "Mode   0   : Resolution 640x480-bgr\r\n"
                                     "Mode   1 * : Resolution 800x600-bgr\r\n"
                                     "Mode   2   : Resolution 1024x768-bgr\r\n" +
                                     PROMPT);
}

TEST(GraphicsList, WithoutAKeyToWaitForItStallsTenSeconds)
{
    for (bool without_console_input : {true, false}) {
        SCOPED_TRACE(without_console_input ? "no console input" : "the timer cannot be made");
        FakeFirmware fw;
        system_table = fw.system_table();
        log_level = 4;  // quiet: the error still shows
        parse_video_option("list");
        fw.add_graphics_device({mode(800, 600, BGR)}, 0, true);
        if (without_console_input)
            fw.remove_console_input();
        else
            fw.fail_call(Service::CreateEvent, 1, EFI_OUT_OF_RESOURCES);
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
        EXPECT_EQ(fw.console_text(), "Available graphics modes are 0-0\r\n" + LEGEND +
                                         "Mode   0 * : Resolution 800x600-bgr\r\n" + PROMPT + NO_KEY);
        EXPECT_EQ(fw.call_count(Service::Stall), 1u);
        EXPECT_EQ(fw.now_100ns(), TEN_SECONDS_100NS);
        EXPECT_EQ(table.width, 800);
        video_option = {};
        system_table = nullptr;
    }
    log_level = LOG_LEVEL_DEFAULT;
}

// A device that claims no modes at all while its current one is usable:
// no request runs through 2^32 mode numbers, and the list says so.
TEST(GraphicsRequest, NoModesAtAll)
{
    struct Case {
        const char *option;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"list", "Available graphics modes are none\r\n" + LEGEND + PROMPT},
        {"mode=0", INVALID_MODE},
        {"auto", ""},
        {"1024x768", NOT_FOUND},
        {"800x600", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        FakeFirmware fw;
        system_table = fw.system_table();
        video_option = {};
        parse_video_option(c.option);
        FakeGraphicsDevice &device = fw.add_graphics_device({mode(800, 600, BGR)}, 0, true);
        device.mode.MaxMode = 0;
        device.mode.Mode = 5;
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
        EXPECT_EQ(fw.console_text(), c.console);
        EXPECT_TRUE(device.queried.empty());
        EXPECT_TRUE(device.set_mode.empty());
        EXPECT_EQ(table.width, 800);
        video_option = {};
        system_table = nullptr;
    }
}

// Mode information a misbehaving firmware hands out: blocks too short to
// read or NULL, a MaxMode of 2^32 - 1, modes whose line length or size the
// table cannot hold. None is read past, none is chosen, and the scans stop
// at 1024 modes.
TEST(GraphicsHostileModes, PassedOverAndBounded)
{
    struct Case {
        const char *what;
        const char *option;
        std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes;
        std::optional<uint32_t> info_size;
        uint32_t max_mode;  // 0: the number of modes
        std::vector<uint32_t> set_mode;
        std::string console;
        uint16_t width;
        size_t queries;
    };
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION wide = mode(16384, 768, BGR);                  // 65536 bytes a line
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION wide_mask = mode(32768, 100, MASK, RGB565);    // 65536 too
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION widest_mask = mode(32767, 100, MASK, RGB565);  // 65534: fits
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION tall = mode(16383, 70000, BGR);                // over 4 GiB
    const std::vector<Case> cases = {
        {"short block, mode request", "mode=2", ramfb_modes(), 35, 0, {}, NO_MODE_INFO, 800, 1},
        {"NULL block, mode request", "mode=2", ramfb_modes(), 0, 0, {}, NO_MODE_INFO, 800, 1},
        {"short blocks, largest mode", "auto", ramfb_modes(), 35, 0, {}, "", 800, 2},
        {"NULL blocks, resolution", "1024x768", ramfb_modes(), 0, 0, {}, NOT_FOUND, 800, 2},
        {"NULL blocks, list: no lines",
         "list",
         ramfb_modes(),
         0,
         0,
         {},
         "Available graphics modes are 0-2\r\n" + LEGEND + PROMPT,
         800,
         3},
        {"MaxMode 2^32 - 1, largest mode", "auto", ramfb_modes(), std::nullopt, 0xFFFFFFFF, {2}, "", 1024, 1023},
        {"MaxMode 2^32 - 1, resolution not there",
         "1280x1024",
         ramfb_modes(),
         std::nullopt,
         0xFFFFFFFF,
         {},
         NOT_FOUND,
         800,
         1023},
        {"MaxMode 2^32 - 1, list",
         "list",
         {mode(800, 600, BGR)},
         std::nullopt,
         0xFFFFFFFF,
         {},
         "Available graphics modes are 0-1023\r\n" + LEGEND + "Mode   0 * : Resolution 800x600-bgr\r\n" + PROMPT,
         800,
         1024},
        {"line too long, largest mode", "auto", {mode(800, 600, BGR), wide}, std::nullopt, 0, {}, "", 800, 1},
        {"line too long, mode request",
         "mode=1",
         {mode(800, 600, BGR), wide},
         std::nullopt,
         0,
         {},
         INVALID_FORMAT,
         800,
         1},
        {"bit-mask line too long", "auto", {mode(800, 600, BGR), wide_mask}, std::nullopt, 0, {}, "", 800, 1},
        {"bit-mask line at the limit", "auto", {mode(800, 600, BGR), widest_mask}, std::nullopt, 0, {1}, "", 32767, 1},
        {"framebuffer over 4 GiB", "auto", {mode(800, 600, BGR), tall}, std::nullopt, 0, {}, "", 800, 1},
        {"unusable modes in the list",
         "list",
         {mode(800, 600, BGR), wide},
         std::nullopt,
         0,
         {},
         "Available graphics modes are 0-1\r\n" + LEGEND + "Mode   0 * : Resolution 800x600-bgr\r\n" +
             "Mode   1  -: Resolution 16384x768-bgr\r\n" + PROMPT,
         800,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeFirmware fw;
        system_table = fw.system_table();
        video_option = {};
        parse_video_option(c.option);
        FakeGraphicsDevice &device = fw.add_graphics_device(c.modes, c.modes.size() == 3 ? 1 : 0, true);
        device.info_size = c.info_size;
        if (c.max_mode != 0)
            device.mode.MaxMode = c.max_mode;
        fw.queue_key({0, u' '});
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_SUCCESS);
        EXPECT_EQ(device.set_mode, c.set_mode);
        EXPECT_EQ(fw.console_text(), c.console);
        EXPECT_EQ(table.width, c.width);
        EXPECT_EQ(device.queried.size(), c.queries);
        EXPECT_TRUE(fw.live_pool().empty());
        video_option = {};
        system_table = nullptr;
    }
}

// A SetMode that leaves a mode without a framebuffer: no table describes
// one, and the step removes its table.
FakeGraphicsDevice *switching_device = nullptr;
bool switch_to_blt = false;

EFI_STATUS set_mode_losing_the_framebuffer(EFI_GRAPHICS_OUTPUT_PROTOCOL *, UINT32 mode_number)
{
    switching_device->mode.Mode = mode_number;
    switching_device->current_info = switching_device->modes[mode_number];
    if (switch_to_blt)
        switching_device->current_info.PixelFormat = PixelBltOnly;
    else
        switching_device->mode.FrameBufferBase = 0;
    return EFI_SUCCESS;
}

TEST(GraphicsHostileModes, ModeLeftWithoutAFramebufferGetsNoTable)
{
    for (bool blt : {true, false}) {
        SCOPED_TRACE(blt ? "PixelBltOnly after SetMode" : "framebuffer base 0 after SetMode");
        FakeFirmware fw;
        system_table = fw.system_table();
        video_option = {};
        parse_video_option("mode=2");
        FakeGraphicsDevice &device = fw.add_graphics_device(ramfb_modes(), 1, true);
        switching_device = &device;
        switch_to_blt = blt;
        device.protocol.SetMode = set_mode_losing_the_framebuffer;
        display_info_table table{};
        EXPECT_EQ(setup_graphics(&table, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, sizeof(EFI_HANDLE)), EFI_NOT_FOUND);
        EXPECT_EQ(table.video_type, 0);
        EXPECT_TRUE(fw.live_pool().empty());

        EXPECT_EQ(run_graphics_step(), nullptr);
        EXPECT_EQ(fw.table(DISPLAY_INFO_TABLE_GUID), nullptr);
        EXPECT_TRUE(fw.live_pool().empty());
        video_option = {};
        system_table = nullptr;
    }
}

}  // namespace
