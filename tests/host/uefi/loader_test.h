// A fresh fake firmware per test, with the loader's globals as the entry
// point leaves them. Tests that need a firmware per scenario make their own
// instead (only one may live at a time).
#ifndef VORNA_TESTS_UEFI_LOADER_TEST_H
#define VORNA_TESTS_UEFI_LOADER_TEST_H

#include <gtest/gtest.h>

#include "fake_firmware.h"
#include "firmware/loader_globals.h"

class LoaderTest : public ::testing::Test {
protected:
    LoaderTest()
    {
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
    }
    ~LoaderTest() override
    {
        system_table = nullptr;
        log_level = LOG_LEVEL_DEFAULT;
    }

    FakeFirmware fw;
};

#endif
