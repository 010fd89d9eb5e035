// Latin-1 byte classes shared by the option and number parsers.
#ifndef VORNA_UEFI_CHAR_CLASS_TABLE_H
#define VORNA_UEFI_CHAR_CLASS_TABLE_H

#include <stdint.h>

// Each class has its own bit, so one entry can hold several: 'a' is LOWER | HEX_LETTER, 0x42.
constexpr uint8_t CHAR_CLASS_UPPER = 0x01;
constexpr uint8_t CHAR_CLASS_LOWER = 0x02;
constexpr uint8_t CHAR_CLASS_DIGIT = 0x04;
constexpr uint8_t CHAR_CLASS_CONTROL = 0x08;
constexpr uint8_t CHAR_CLASS_PUNCT = 0x10;
constexpr uint8_t CHAR_CLASS_SPACE = 0x20;
constexpr uint8_t CHAR_CLASS_HEX_LETTER = 0x40;
constexpr uint8_t CHAR_CLASS_HARD_SPACE = 0x80;

#pragma GCC visibility push(hidden)
// Index with an unsigned byte: a plain char may be negative from 0x80 up.
extern const uint8_t char_class_table[256];
#pragma GCC visibility pop

#endif
