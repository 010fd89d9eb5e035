# The two dependencies come from Debian source packages, fetched into a cache
# outside the source tree at configure time and never committed.
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-deps
  OUTPUT_VARIABLE VORNA_DEPS_DIR
  ERROR_VARIABLE fetch_error
  RESULT_VARIABLE fetch_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "The dependencies are not available:\n${fetch_error}")
endif()
set(XZ_DIR ${VORNA_DEPS_DIR}/xz-embedded)
set(LIBFDT_DIR ${VORNA_DEPS_DIR}/libfdt)
set(XZ_SOURCES ${XZ_DIR}/xz_dec_stream.c ${XZ_DIR}/xz_dec_lzma2.c ${XZ_DIR}/xz_dec_bcj.c)
# fdt_strerror.c is left out: its table of string pointers would need
# load-time relocations. fdt_check.c holds the full structural check that a
# tree passes before the loader copies it.
set(LIBFDT_SOURCES
  ${LIBFDT_DIR}/fdt.c ${LIBFDT_DIR}/fdt_ro.c ${LIBFDT_DIR}/fdt_rw.c
  ${LIBFDT_DIR}/fdt_wip.c ${LIBFDT_DIR}/fdt_sw.c ${LIBFDT_DIR}/fdt_empty_tree.c
  ${LIBFDT_DIR}/fdt_check.c)
