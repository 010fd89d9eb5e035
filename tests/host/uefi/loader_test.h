// A fresh fake firmware per test, with the loader's globals pointing at it
// as the entry point leaves them.
#ifndef VORNA_TESTS_UEFI_LOADER_TEST_H
#define VORNA_TESTS_UEFI_LOADER_TEST_H

#include <gtest/gtest.h>

#include "fake_firmware.h"
#include "loader_globals.h"

class LoaderTest : public ::testing::Test {
protected:
    LoaderTest()
    {
        system_table = fw.system_table();
        log_level = LOG_LEVEL_DEFAULT;
    }
    ~LoaderTest() override { system_table = nullptr; }

    FakeFirmware fw;
};

#endif
