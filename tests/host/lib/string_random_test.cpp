// Seeded random differential test: every routine of the image against the
// host's C library on random buffers, offsets, lengths and arguments. The
// bytes come from a small alphabet (NUL, two letters, 0x80, 0xff) so that
// matches, prefixes and terminators are frequent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "image_string.h"

namespace {

constexpr uint32_t kSeed = 20240611;
constexpr int kRounds = 40000;
constexpr size_t kSize = 96;

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // 0 .. bound - 1; the engine's raw output, so the sequence is the same
    // with every standard library.
    uint32_t below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }
    unsigned char byte()
    {
        static constexpr unsigned char alphabet[] = {0, 'a', 'a', 'b', 'b', 0x80, 0xff, 'a'};
        return alphabet[below(sizeof alphabet)];
    }
    // Mostly letters; a NUL in about one of `nul_odds` bytes.
    void fill(unsigned char *p, size_t n, uint32_t nul_odds)
    {
        for (size_t i = 0; i < n; ++i) {
            unsigned char b = byte();
            p[i] = (b == 0 && below(nul_odds) != 0) ? 'a' : b;
        }
    }
    // An int whose low byte is from the alphabet and whose upper bits vary.
    int character() { return static_cast<int>((below(4) == 0 ? engine_() << 8 : 0) | byte()); }

private:
    std::mt19937 engine_;
};

long offset_in(const void *found, const void *base)
{
    return found ? static_cast<const char *>(found) - static_cast<const char *>(base) : -1;
}

TEST(StringRandom, EveryRoutineMatchesHost)
{
    Random rng(kSeed);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "seed " << kSeed << ", round " << round);
        // Zeros after kSize: every string ends, and a needle may be cut
        // from the last bytes.
        unsigned char a[kSize + 8] = {}, b[kSize + 8] = {};
        rng.fill(a, kSize, 8);
        rng.fill(b, kSize, 8);
        // Make b share a prefix with a now and then, so that comparisons
        // and searches get past the first byte.
        if (rng.below(2))
            std::memcpy(b, a, rng.below(kSize));
        size_t ia = rng.below(kSize), ib = rng.below(kSize);
        size_t n = rng.below(static_cast<uint32_t>(kSize - (ia > ib ? ia : ib)) + 1);
        const char *sa = reinterpret_cast<const char *>(a + ia), *sb = reinterpret_cast<const char *>(b + ib);
        int c = rng.character();

        switch (rng.below(11)) {
        case 0: {
            unsigned char ours[kSize], theirs[kSize];
            std::memcpy(ours, b, kSize);
            std::memcpy(theirs, b, kSize);
            image_memcpy(ours + ib, a + ia, n);
            std::memcpy(theirs + ib, a + ia, n);
            ASSERT_EQ(0, std::memcmp(ours, theirs, kSize)) << "memcpy +" << ib << " <- +" << ia << ", n " << n;
            break;
        }
        case 1: {
            unsigned char ours[kSize], theirs[kSize];
            std::memcpy(ours, a, kSize);
            std::memcpy(theirs, a, kSize);
            image_memmove(ours + ib, ours + ia, n);
            std::memmove(theirs + ib, theirs + ia, n);
            ASSERT_EQ(0, std::memcmp(ours, theirs, kSize)) << "memmove +" << ib << " <- +" << ia << ", n " << n;
            break;
        }
        case 2: {
            unsigned char ours[kSize], theirs[kSize];
            std::memcpy(ours, a, kSize);
            std::memcpy(theirs, a, kSize);
            image_memset(ours + ia, c, n);
            std::memset(theirs + ia, c, n);
            ASSERT_EQ(0, std::memcmp(ours, theirs, kSize)) << "memset +" << ia << ", c " << c << ", n " << n;
            break;
        }
        case 3:
            ASSERT_EQ(sign(image_memcmp(sa, sb, n)), sign(std::memcmp(sa, sb, n))) << "memcmp n " << n;
            break;
        case 4:
            ASSERT_EQ(offset_in(image_memchr(sa, c, n), sa), offset_in(std::memchr(sa, c, n), sa))
                << "memchr c " << c << ", n " << n;
            break;
        case 5:
            ASSERT_EQ(image_strlen(sa), std::strlen(sa));
            break;
        case 6:
            ASSERT_EQ(image_strnlen(sa, n), strnlen(sa, n)) << "strnlen n " << n;
            break;
        case 7:
            ASSERT_EQ(sign(image_strcmp(sa, sb)), sign(std::strcmp(sa, sb)));
            break;
        case 8:
            ASSERT_EQ(sign(image_strncmp(sa, sb, n)), sign(std::strncmp(sa, sb, n))) << "strncmp n " << n;
            break;
        case 9: {
            // A short needle, often cut from the haystack itself.
            char needle[8];
            size_t len = rng.below(sizeof needle);
            const char *from = rng.below(2) ? sa : sb;
            std::memcpy(needle, from, len);
            needle[len] = 0;
            ASSERT_EQ(offset_in(image_strstr(sa, needle), sa), offset_in(std::strstr(sa, needle), sa))
                << "strstr needle of " << std::strlen(needle);
            break;
        }
        case 10:
            ASSERT_EQ(offset_in(image_strrchr(sa, c), sa), offset_in(std::strrchr(sa, c), sa)) << "strrchr c " << c;
            break;
        }
    }
}

}  // namespace
