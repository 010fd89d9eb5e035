# Cross build of the boot image: bare-metal 32-bit ARM, ARM state only.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mno-unaligned-access matters: with the MMU off, ARMv7 faults unaligned
# accesses (QEMU does not, so only the flag protects real hardware).
set(VORNA_TARGET_FLAGS "-march=armv7-a -marm -mfloat-abi=soft -mno-unaligned-access -ffreestanding -fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections -fno-common")
set(CMAKE_C_FLAGS_INIT "${VORNA_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VORNA_TARGET_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-march=armv7-a -marm -mfloat-abi=soft")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
