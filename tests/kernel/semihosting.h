// Semihosting calls of the QEMU harness programs (test kernel and boot-loader
// stand-in): QEMU takes SVC 0x123456 in any privileged mode when started with
// -semihosting-config enable=on.
#ifndef TEST_SEMIHOSTING_H
#define TEST_SEMIHOSTING_H

#include <stdint.h>

namespace semihosting {

constexpr uint32_t SYS_WRITE0 = 0x04;
constexpr uint32_t SYS_EXIT_EXTENDED = 0x20;
constexpr uint32_t ADP_STOPPED_APPLICATION_EXIT = 0x20026;

inline uint32_t call(uint32_t operation, const void *argument)
{
    register uint32_t r0 asm("r0") = operation;
    register const void *r1 asm("r1") = argument;
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

inline void write0(const char *text)
{
    call(SYS_WRITE0, text);
}

// Ends QEMU with this exit code.
[[noreturn]] inline void exit(uint32_t code)
{
    volatile uint32_t block[2] = {ADP_STOPPED_APPLICATION_EXIT, code};
    call(SYS_EXIT_EXTENDED, const_cast<uint32_t *>(block));
    for (;;) {
    }
}

}  // namespace semihosting

#endif
