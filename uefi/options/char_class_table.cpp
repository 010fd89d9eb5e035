/*
 * Classifies the 256 Latin-1 byte values through a constant table, where the entry at index c
 * holds the OR of the class bits of byte c. Three-letter names for the combinations in use keep
 * the table at sixteen entries a row, so the high hex digit of a byte picks the row and the low
 * one the column.
 */
#include "options/char_class_table.h"

namespace {

constexpr uint8_t CTL = CHAR_CLASS_CONTROL;
constexpr uint8_t CSP = CHAR_CLASS_CONTROL | CHAR_CLASS_SPACE;
constexpr uint8_t HSP = CHAR_CLASS_SPACE | CHAR_CLASS_HARD_SPACE;
constexpr uint8_t PUN = CHAR_CLASS_PUNCT;
// No hexadecimal bit here: a test for any hexadecimal digit has to combine CHAR_CLASS_DIGIT with
// CHAR_CLASS_HEX_LETTER.
constexpr uint8_t DIG = CHAR_CLASS_DIGIT;
constexpr uint8_t UPX = CHAR_CLASS_UPPER | CHAR_CLASS_HEX_LETTER;
constexpr uint8_t UPP = CHAR_CLASS_UPPER;
constexpr uint8_t LOX = CHAR_CLASS_LOWER | CHAR_CLASS_HEX_LETTER;
constexpr uint8_t LOW = CHAR_CLASS_LOWER;

}  // namespace

// Position is meaning, so an entry added or dropped shifts all that follow: 0xD7, row 0xD0 column
// 7, is PUN amid upper-case letters. Rows 0x80 and 0x90 carry no class.
const uint8_t char_class_table[256] = {
    CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CSP, CSP, CSP, CSP, CSP, CTL, CTL,  // 0x00
    CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL, CTL,  // 0x10
    HSP, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN,  // 0x20
    DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, DIG, PUN, PUN, PUN, PUN, PUN, PUN,  // 0x30
    PUN, UPX, UPX, UPX, UPX, UPX, UPX, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP,  // 0x40
    UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, PUN, PUN, PUN, PUN, PUN,  // 0x50
    PUN, LOX, LOX, LOX, LOX, LOX, LOX, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW,  // 0x60
    LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, PUN, PUN, PUN, PUN, CTL,  // 0x70
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x80
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x90
    HSP, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN,  // 0xA0
    PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN, PUN,  // 0xB0
    UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP, UPP,  // 0xC0
    UPP, UPP, UPP, UPP, UPP, UPP, UPP, PUN, UPP, UPP, UPP, UPP, UPP, UPP, UPP, LOW,  // 0xD0
    LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW,  // 0xE0
    LOW, LOW, LOW, LOW, LOW, LOW, LOW, PUN, LOW, LOW, LOW, LOW, LOW, LOW, LOW, LOW,  // 0xF0
};
