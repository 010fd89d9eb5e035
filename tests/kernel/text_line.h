// One line of output, composed on the stack and written with one
// semihosting call. No globals, no library: usable before anything is set
// up and from position-independent code.
#ifndef TEST_TEXT_LINE_H
#define TEST_TEXT_LINE_H

#include <stddef.h>
#include <stdint.h>

#include "semihosting.h"

class text_line {
public:
    text_line() { text_[0] = 0; }

    text_line &add(const char *s)
    {
        while (*s && length_ < capacity)
            text_[length_++] = *s++;
        text_[length_] = 0;
        return *this;
    }

    text_line &add_hex(uint32_t value)
    {
        char digits[11];
        digits[0] = '0';
        digits[1] = 'x';
        for (int i = 0; i < 8; ++i)
            digits[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xf];
        digits[10] = 0;
        return add(digits);
    }

    // Two hex digits, no prefix.
    text_line &add_hex_byte(uint8_t value)
    {
        char digits[3] = {"0123456789abcdef"[value >> 4], "0123456789abcdef"[value & 0xf], 0};
        return add(digits);
    }

    // The bytes at the address as one run of hex digits.
    text_line &add_hex_bytes(uint32_t address, uint32_t count)
    {
        auto *bytes = reinterpret_cast<const volatile uint8_t *>(address);
        for (uint32_t i = 0; i < count; ++i)
            add_hex_byte(bytes[i]);
        return *this;
    }

    text_line &add_decimal(uint32_t value)
    {
        // No division: the harness links no run-time library.
        char digits[11];
        size_t n = 0;
        bool started = false;
        for (uint32_t power = 1000000000u;; power = power_below(power)) {
            char digit = '0';
            while (value >= power) {
                value -= power;
                ++digit;
            }
            if (digit != '0' || started || power == 1) {
                digits[n++] = digit;
                started = true;
            }
            if (power == 1)
                break;
        }
        digits[n] = 0;
        return add(digits);
    }

    const char *text() const { return text_; }
    void write() const { semihosting::write0(text_); }

private:
    static uint32_t power_below(uint32_t power)
    {
        uint32_t lower = 1;
        while (lower * 10 < power)
            lower *= 10;
        return lower;
    }

    static constexpr size_t capacity = 159;
    char text_[capacity + 1];
    size_t length_ = 0;
};

#endif
