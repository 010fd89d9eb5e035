// Line-oriented report of the cache harness: "<stage> key=value ..." with
// values in hexadecimal, read by the host driver.
#pragma once
#include <stdint.h>

// The stage's name is `stage` followed by `suffix`.
void report_begin(const char *stage, const char *suffix = "");
void report_hex(const char *key, uint32_t value);
void report_text(const char *key, const char *value);
void report_end();
