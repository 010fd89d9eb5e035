// Numbers in option values. No white space is skipped and a text without a
// number gives 0; overflow wraps, and only parse_u32_number reports it.
#ifndef VORNA_UEFI_NUMBER_PARSERS_H
#define VORNA_UEFI_NUMBER_PARSERS_H

#include <stdint.h>

// Base 0 picks 16 for "0x" followed by a digit, 8 for a leading '0', else
// 10; base 16 skips a leading "0x". *end (when end is not NULL) is the first
// byte not consumed.
uint64_t parse_unsigned_number(const char *text, const char **end, uint32_t base);

// The same for a number that must fit in 32 bits: false when its value does
// not, however far its digits run; *value then holds its low 32 bits.
bool parse_u32_number(const char *text, const char **end, uint32_t base, uint32_t *value);

// The low 32 bits of parse_unsigned_number, negated after a leading '-'.
int32_t parse_signed_number(const char *text, const char **end, uint32_t base);

// Results of parse_option_int.
constexpr int OPTION_INT_NONE = 0;   // no number
constexpr int OPTION_INT_LAST = 1;   // a number that ends the list
constexpr int OPTION_INT_COMMA = 2;  // a number, then ',' (consumed)
constexpr int OPTION_INT_RANGE = 3;  // a number, then '-' (not consumed)

// One element of a comma list, in base 0 after an optional '-'; *text moves
// past what was read, *value (when value is not NULL) gets the number.
int parse_option_int(const char **text, int32_t *value);

// A comma list of integers and inclusive ranges a-b into ints[1 .. n-1],
// its count into ints[0]; n = 0 only counts (into ints[0]). A range that
// runs past the room stores what fits and ends the list, and the count is
// then the number of values stored. Returns where the parsing stopped.
const char *parse_option_int_list(const char *text, int32_t n, int32_t *ints);

// A number in base 0 with an optional K, M, G, T, P or E suffix (either
// case), each a factor of 1024 more.
uint64_t parse_size_with_suffix(const char *text, const char **end);

#endif
