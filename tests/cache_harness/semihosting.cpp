/*
 * Puts semihosting requests to the host through the SVC trap, with the operation in r0, its
 * argument in r1 and the answer back in r0.
 */
#include "semihosting.h"

namespace {

constexpr uint32_t SYS_WRITE0 = 0x04;
constexpr uint32_t SYS_GET_CMDLINE = 0x15;
constexpr uint32_t SYS_EXIT_EXTENDED = 0x20;
constexpr uint32_t ADP_STOPPED_APPLICATION_EXIT = 0x20026;

uint32_t semihosting_call(uint32_t operation, const void *argument)
{
    register uint32_t r0 asm("r0") = operation;
    register const void *r1 asm("r1") = argument;
    // The memory clobber makes the compiler store argument blocks before the trap and reload what
    // the host wrote.
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

}  // namespace

void semihosting_write(const char *text)
{
    semihosting_call(SYS_WRITE0, text);
}

void semihosting_exit(uint32_t code)
{
    const uint32_t block[2] = {ADP_STOPPED_APPLICATION_EXIT, code};
    semihosting_call(SYS_EXIT_EXTENDED, block);
    for (;;) {
    }
}

bool semihosting_command_line(char *buffer, uint32_t size)
{
    volatile uint32_t block[2] = {reinterpret_cast<uint32_t>(buffer), size};
    return semihosting_call(SYS_GET_CMDLINE, const_cast<uint32_t *>(block)) == 0;
}
