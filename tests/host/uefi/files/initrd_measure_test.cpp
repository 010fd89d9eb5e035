// The RAM disk's measurement, with a stand-in for the TPM measurement that
// records its calls and answers what a test sets: only a disk from the
// media path with bytes in it is measured, and only a measured one is
// announced; a failed measurement does not stop the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_rig.h"
#include "files/initrd.h"
#include "tpm/tagged_event.h"

namespace {

struct MeasureCall {
    uint32_t data, size, event;
};
std::vector<MeasureCall> measure_calls;
EFI_STATUS measure_answer = EFI_SUCCESS;

const std::string MEASURED = "EFI stub: Measured initrd data into PCR 9\r\n";
const std::string FROM_PATH = "EFI stub: Loaded initrd from VORNA_EFI_INITRD_MEDIA_GUID device path\r\n";

struct Case {
    const char *name;
    bool provider;
    uint32_t loaded;  // what the provider reports
    EFI_STATUS answer;
    bool measured;
    std::string console;
};

TEST(InitrdMeasurement, OnlyTheMediaPathsBytesAreMeasured)
{
    const Case cases[] = {
        {"measured", true, 5000, EFI_SUCCESS, true, FROM_PATH + MEASURED},
        {"no TPM", true, 5000, EFI_UNSUPPORTED, true, FROM_PATH},
        {"a failed measurement", true, 5000, EFI_DEVICE_ERROR, true, FROM_PATH},
        {"nothing loaded", true, 0, EFI_SUCCESS, false, FROM_PATH},
        {"initrd= files", false, 0, EFI_SUCCESS, false, "EFI stub: Loaded initrd from command line option\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRig rig;
        rig.add_file(rig.image_volume, u"a.img", 700);
        rig.set_options(u"initrd=a.img");
        if (c.provider)
            rig.fw.offer_initrd(pattern(5000, 9)).loaded_size = c.loaded;
        measure_calls.clear();
        measure_answer = c.answer;
        initrd_table *table = nullptr;
        ASSERT_EQ(load_initrd(&rig.image, 0xFFFFFFFF, 0xFFFFFFFF, &table), EFI_SUCCESS);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(rig.fw.console_text(), c.console);
        ASSERT_EQ(measure_calls.size(), c.measured ? 1u : 0u);
        if (c.measured) {
            EXPECT_EQ(measure_calls[0].data, table->base);
            EXPECT_EQ(measure_calls[0].size, table->size);
            EXPECT_EQ(measure_calls[0].event, TAGGED_EVENT_INITRD);
        }
    }
}

}  // namespace

// Takes the place of the loader's measurement.
EFI_STATUS measure_tagged_event(uint32_t data, uint32_t size, uint32_t event)
{
    measure_calls.push_back({data, size, event});
    return measure_answer;
}
