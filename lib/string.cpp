// Standard string and memory routines for an image without a C library.
// Built with -fno-builtin and without loop-to-call transformation, so that
// none of them turns into a call of itself.
#include <stdint.h>
#include <string.h>

namespace {

constexpr size_t word_size = sizeof(uint32_t);

bool both_word_aligned(const void *a, const void *b)
{
    // The OR keeps a low bit that is set in either address, so one test covers both: 0x8000 |
    // 0x8006 leaves 2 under the mask 3, hence not aligned.
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & (word_size - 1)) == 0;
}

}  // namespace

extern "C" {

void *memcpy(void *dest, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(src);
    // Word copies only where both sides are aligned: the image runs with the
    // MMU off, where unaligned word accesses fault.
    if (both_word_aligned(d, s)) {
        for (; n >= 4 * word_size; n -= 4 * word_size, d += 4 * word_size, s += 4 * word_size) {
            auto *dw = reinterpret_cast<uint32_t *>(d);
            auto *sw = reinterpret_cast<const uint32_t *>(s);
            uint32_t a = sw[0], b = sw[1], c = sw[2], e = sw[3];
            dw[0] = a;
            dw[1] = b;
            dw[2] = c;
            dw[3] = e;
        }
        for (; n >= word_size; n -= word_size, d += word_size, s += word_size)
            *reinterpret_cast<uint32_t *>(d) = *reinterpret_cast<const uint32_t *>(s);
    }
    for (size_t i = 0; i < n; i++)
        d[i] = s[i];
    return dest;
}

void *memmove(void *dest, const void *src, size_t n)
{
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(src);
    // memcpy here works strictly upwards and loads each group before storing it, so it also suits
    // overlapping ranges whose destination lies lower. Changing that order would break this call.
    if (d <= s || d >= s + n)
        return memcpy(dest, src, n);
    // The destination starts inside the source, so copy from the top down. With s = 0x100, d =
    // 0x102 and n = 4, an upward copy would overwrite 0x102 before reading it.
    while (n--)
        d[n] = s[n];
    return dest;
}

void *memset(void *s, int c, size_t n)
{
    auto *p = static_cast<unsigned char *>(s);
    auto byte = static_cast<unsigned char>(c);
    // Byte stores up to the first word boundary; testing n first ends a short fill that never
    // reaches one.
    for (; n && (reinterpret_cast<uintptr_t>(p) & (word_size - 1)); --n)
        *p++ = byte;
    // Repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
    uint32_t word = byte * 0x01010101u;
    for (; n >= word_size; n -= word_size, p += word_size)
        *reinterpret_cast<uint32_t *>(p) = word;
    while (n--)
        *p++ = byte;
    return s;
}

int memcmp(const void *a, const void *b, size_t n)
{
    // Unsigned bytes make 0x80 sort above 0x7f.
    auto *x = static_cast<const unsigned char *>(a);
    auto *y = static_cast<const unsigned char *>(b);
    for (; n; --n, ++x, ++y)
        if (*x != *y)
            return *x < *y ? -1 : 1;
    return 0;
}

void *memchr(const void *s, int c, size_t n)
{
    auto *p = static_cast<const unsigned char *>(s);
    auto byte = static_cast<unsigned char>(c);
    for (; n; --n, ++p)
        if (*p == byte)
            return const_cast<unsigned char *>(p);
    return nullptr;
}

size_t strlen(const char *s)
{
    const char *p = s;
    while (*p)
        ++p;
    return static_cast<size_t>(p - s);
}

size_t strnlen(const char *s, size_t maxlen)
{
    size_t n = 0;
    // The bound is tested first, so s[maxlen] is never read.
    while (n < maxlen && s[n])
        ++n;
    return n;
}

int strcmp(const char *a, const char *b)
{
    auto *x = reinterpret_cast<const unsigned char *>(a);
    auto *y = reinterpret_cast<const unsigned char *>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

int strncmp(const char *a, const char *b, size_t n)
{
    auto *x = reinterpret_cast<const unsigned char *>(a);
    auto *y = reinterpret_cast<const unsigned char *>(b);
    for (; n; --n, ++x, ++y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
        // Both strings end here, so they are equal; bytes behind the NUL must not count.
        if (!*x)
            break;
    }
    return 0;
}

char *strstr(const char *haystack, const char *needle)
{
    size_t len = strlen(needle);
    if (!len)
        return const_cast<char *>(haystack);
    // A match attempt near the end stays in bounds, because strncmp stops at the haystack's NUL,
    // which differs from the needle's byte there.
    for (; *haystack; ++haystack)
        if (*haystack == *needle && !strncmp(haystack, needle, len))
            return const_cast<char *>(haystack);
    return nullptr;
}

char *strrchr(const char *s, int c)
{
    auto ch = static_cast<char>(c);
    const char *last = nullptr;
    // The test follows the comparison so that the NUL itself is compared too.
    do {
        if (*s == ch)
            last = s;
    } while (*s++);
    return const_cast<char *>(last);
}

}  // extern "C"
