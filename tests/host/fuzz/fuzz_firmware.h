// What the loader's fuzz targets share: one fake firmware for the whole
// run (small, as only pool memory and a few pages are used), the loader's
// globals reset before every input.
#ifndef VORNA_TESTS_FUZZ_FIRMWARE_H
#define VORNA_TESTS_FUZZ_FIRMWARE_H

#include "options/boot_option_flags.h"
#include "fake_firmware.h"
#include "fuzz_check.h"
#include "firmware/loader_globals.h"
#include "option_globals_reset.h"

inline FakeFirmware &fuzz_firmware()
{
    static FakeFirmware fw(8u << 20);
    return fw;
}

// The loader as the firmware loads it, talking to the fake firmware.
inline FakeFirmware &fresh_loader()
{
    FakeFirmware &fw = fuzz_firmware();
    fw.clear_console();
    system_table = fw.system_table();
    reset_option_globals();
    return fw;
}

#endif
