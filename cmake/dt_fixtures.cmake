# vorna_dt_fixtures(OUT_VAR BLOB_DIR NAMES...): dtc compiles each
# tests/fixtures/NAME.dts to BLOB_DIR/NAME.dtb at build time; OUT_VAR gets
# the blobs' paths, for the caller's target to depend on.
find_program(DTC dtc REQUIRED)

function(vorna_dt_fixtures out_var blob_dir)
  set(fixture_dir ${VORNA_SOURCE_DIR}/tests/fixtures)
  set(blobs)
  foreach(name ${ARGN})
    add_custom_command(
      OUTPUT ${blob_dir}/${name}.dtb
      COMMAND ${CMAKE_COMMAND} -E make_directory ${blob_dir}
      COMMAND ${DTC} -q -I dts -O dtb -o ${blob_dir}/${name}.dtb ${fixture_dir}/${name}.dts
      DEPENDS ${fixture_dir}/${name}.dts)
    list(APPEND blobs ${blob_dir}/${name}.dtb)
  endforeach()
  set(${out_var} ${blobs} PARENT_SCOPE)
endfunction()
