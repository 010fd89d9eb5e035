// The freestanding string and memory routines of the image (lib/string.cpp),
// with their standard behaviour.
#ifndef VORNA_STRING_H
#define VORNA_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)
// Ranges that may overlap belong in memmove; here they must be separate.
void *memcpy(void *dest, const void *src, size_t n);
void *memmove(void *dest, const void *src, size_t n);
void *memset(void *s, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
void *memchr(const void *s, int c, size_t n);
size_t strlen(const char *s);
// Gives maxlen when the first maxlen bytes hold no NUL, and reads nothing beyond them.
size_t strnlen(const char *s, size_t maxlen);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strstr(const char *haystack, const char *needle);
// Searching for 0 finds the terminating NUL, not a null pointer.
char *strrchr(const char *s, int c);
#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif
