# libFuzzer targets. They need clang++-14 (-fsanitize=fuzzer,address), while
# the rest of the host tree builds with g++, so their objects come from
# custom commands. Each becomes a CTest test with the label "fuzz": a run
# bounded in time, from a fixed seed, so that a failure can be replayed.
find_program(CLANGXX_14 clang++-14)
set(VORNA_FUZZ_FLAGS -m32 -funsigned-char -g -O1 -fsanitize=fuzzer,address -DVORNA_HOST_BUILD)

# vorna_fuzz_objects(OUT_VAR DIR INCLUDES... SOURCES... [FLAGS...]): one
# object per source under DIR, each rebuilt when a header it includes
# changes, compiled with the further FLAGS (e.g. more sanitizers). C sources
# (the dependencies) are compiled without warnings.
function(vorna_fuzz_objects out_var dir)
  cmake_parse_arguments(FUZZ "" "" "INCLUDES;SOURCES;FLAGS" ${ARGN})
  set(include_flags)
  foreach(dir_entry ${FUZZ_INCLUDES})
    list(APPEND include_flags -I${dir_entry})
  endforeach()
  set(objects)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME)
    set(object ${dir}/${name}.o)
    if(src MATCHES "\\.c$")
      set(language -x c -w)
    else()
      set(language -x c++ -std=c++20)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CLANGXX_14} ${VORNA_FUZZ_FLAGS} ${FUZZ_FLAGS} ${include_flags} ${language} -MD -MF ${object}.d
              -c ${src} -o ${object}
      DEPENDS ${src}
      DEPFILE ${object}.d)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# vorna_add_fuzz_test(NAME TEST_NAME SECONDS MAX_LEN DIR PROGRAMS_VAR
# OBJECTS... [SEED_INPUTS...] [DICT FILE] [FLAGS...] [ARGS...]): links the
# objects into DIR/NAME, with the further FLAGS the objects were compiled
# with (a sanitizer's runtime), appends it to the list PROGRAMS_VAR and
# registers TEST_NAME, which runs it for SECONDS from seed 1 with the
# dictionary DICT and the further libFuzzer ARGS. The caller builds all of a
# directory's programs, and what makes their seed inputs, in one custom
# target, so that no rule is run by two targets at once.
function(vorna_add_fuzz_test)
  cmake_parse_arguments(FUZZ "" "NAME;TEST_NAME;SECONDS;MAX_LEN;DIR;PROGRAMS_VAR;DICT"
    "OBJECTS;SEED_INPUTS;FLAGS;ARGS" ${ARGN})
  set(program ${FUZZ_DIR}/${FUZZ_NAME})
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${CLANGXX_14} -m32 -fsanitize=fuzzer,address ${FUZZ_FLAGS} ${FUZZ_OBJECTS} -o ${program}
    DEPENDS ${FUZZ_OBJECTS})
  set(${FUZZ_PROGRAMS_VAR} ${${FUZZ_PROGRAMS_VAR}} ${program} PARENT_SCOPE)
  set(dict)
  if(FUZZ_DICT)
    set(dict -dict=${FUZZ_DICT})
  endif()
  set(seeds)
  if(FUZZ_SEED_INPUTS)
    string(REPLACE ";" "," seed_list "${FUZZ_SEED_INPUTS}")
    set(seeds -seed_inputs=${seed_list})
  endif()
  add_test(NAME ${FUZZ_TEST_NAME}
    COMMAND ${program} -max_total_time=${FUZZ_SECONDS} -seed=1 -max_len=${FUZZ_MAX_LEN} ${FUZZ_ARGS} ${dict} ${seeds}
      -artifact_prefix=${FUZZ_DIR}/${FUZZ_NAME}- -print_final_stats=1)
  set_tests_properties(${FUZZ_TEST_NAME} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()
