# Host build: 32-bit, so that pointers, handles, UINTN and the firmware's
# structure layouts match the target; plain char unsigned as on ARM.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_C_STANDARD 11)
set(VORNA_HOST_FLAGS -m32 -funsigned-char)
add_compile_options(${VORNA_HOST_FLAGS} -g -O1 -Wall -Wextra)
add_link_options(-m32)
# For clang-tidy, which the lint tests run as this build compiles.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Where the target build left the images and harness programs the system
# tests boot (scripts/test builds it first).
set(VORNA_TARGET_BUILD_DIR "${PROJECT_SOURCE_DIR}/build/target" CACHE PATH "target build directory")

set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
