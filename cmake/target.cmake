# Target build settings shared by every target directory.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS ON)
set(CMAKE_C_STANDARD 11)

# No C library: GCC's own freestanding headers (stdint.h, stddef.h, stdarg.h,
# limits.h, stdbool.h) and our lib/include only. Built for size (-Os): the
# loader runs once and briefly; only the decoder keeps its speed flags
# (startup/CMakeLists.txt).
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE gcc_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include-fixed
  OUTPUT_VARIABLE gcc_include_fixed_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
add_compile_options(-nostdinc -isystem${gcc_include_dir} -isystem${gcc_include_fixed_dir}
  -Os -Wall -Wextra)
include_directories(${PROJECT_SOURCE_DIR}/lib/include ${PROJECT_SOURCE_DIR}/include)

# Code that runs before the global offset table is fixed up (the UEFI loader,
# the RAM-start finder, libfdt, the string routines) reaches all data relative
# to the program counter: PIE code generation, every symbol hidden.
set(VORNA_PC_RELATIVE_FLAGS -fPIE -fvisibility=hidden)
# Subsystem 1's C++ and the XZ decoder reach their globals through the global
# offset table, which the start-up code fixes up by the load offset.
set(VORNA_GOT_FLAGS -fPIC)
