// The image's string and memory routines as the host build names them
// (lib/string.cpp compiled with each name prefixed by image_), and a page
// fixture that turns any access past a buffer into a crash.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

extern "C" {
void *image_memcpy(void *dest, const void *src, size_t n);
void *image_memmove(void *dest, const void *src, size_t n);
void *image_memset(void *s, int c, size_t n);
int image_memcmp(const void *a, const void *b, size_t n);
void *image_memchr(const void *s, int c, size_t n);
size_t image_strlen(const char *s);
size_t image_strnlen(const char *s, size_t maxlen);
int image_strcmp(const char *a, const char *b);
int image_strncmp(const char *a, const char *b, size_t n);
char *image_strstr(const char *haystack, const char *needle);
char *image_strrchr(const char *s, int c);
}

// The sign of a comparison result: the only part the C standard fixes.
inline int sign(int value)
{
    return (value > 0) - (value < 0);
}

// One readable and writable page between two inaccessible ones. at_end(n)
// is a span of n bytes that ends at the upper guard, at_start() one that
// begins at the lower guard: a routine that reads or writes one byte too
// many, or one too early, faults.
class GuardedPage {
public:
    GuardedPage()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *map = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = map == MAP_FAILED ? nullptr : static_cast<unsigned char *>(map);
        if (base_)
            mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE);
    }
    ~GuardedPage()
    {
        if (base_)
            munmap(base_, 3 * page_);
    }
    GuardedPage(const GuardedPage &) = delete;
    GuardedPage &operator=(const GuardedPage &) = delete;

    bool ok() const { return base_ != nullptr; }
    size_t size() const { return page_; }
    unsigned char *at_start() { return base_ + page_; }
    unsigned char *at_end(size_t n) { return base_ + 2 * page_ - n; }
    // Places `n` bytes of `bytes` against the upper guard.
    unsigned char *place_at_end(const void *bytes, size_t n)
    {
        return static_cast<unsigned char *>(std::memcpy(at_end(n), bytes, n));
    }

private:
    size_t page_ = 0;
    unsigned char *base_ = nullptr;
};
