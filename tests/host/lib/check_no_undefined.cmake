# Fails when ARCHIVE refers to any symbol it does not define (the PIC base
# register's table aside).
execute_process(COMMAND ${NM} -u ${ARCHIVE} OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${ARCHIVE} failed")
endif()
string(REGEX REPLACE "[^\n]*:\n" "" undefined "${undefined}")
string(REGEX REPLACE "[ \t]*U _GLOBAL_OFFSET_TABLE_\n" "" undefined "${undefined}")
string(STRIP "${undefined}" undefined)
if(NOT undefined STREQUAL "")
  message(FATAL_ERROR "the host build of lib/string.cpp calls out:\n${undefined}")
endif()
message(STATUS "no undefined symbols in ${ARCHIVE}")
