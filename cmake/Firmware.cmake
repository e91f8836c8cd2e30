# Embeds a firmware folder (image.bin + checksums.txt) as a static library that
# defines CarriedFirmware(). The values are checked here, at configure time, so
# that a wrong image never gets as far as a controller.

# wzk_read_firmware(<folder> <bytes var> <checksums var>): the image as a C
# initialiser list and the table as one, or a fatal error that says what is wrong.
# Usable in script mode too (tests/firmware_checks.cmake).
function(wzk_read_firmware folder bytes_var checksums_var)
  set(image "${folder}/image.bin")
  set(table "${folder}/checksums.txt")
  foreach(f IN ITEMS "${image}" "${table}")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "Firmware folder ${folder}: ${f} is missing")
    endif()
  endforeach()

  file(SIZE "${image}" size)
  if(NOT size EQUAL 57344)
    message(FATAL_ERROR "Firmware image ${image} is ${size} bytes; it must be exactly 57344 (56 blocks of 1 KiB)")
  endif()
  file(READ "${image}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

  file(STRINGS "${table}" lines)
  set(entries "")
  set(count 0)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^0[xX][0-9a-fA-F]+$")
      message(FATAL_ERROR "Checksum table ${table}: '${line}' is not a hexadecimal number like 0x00011578")
    endif()
    string(APPEND entries "${line}u,")
    math(EXPR count "${count} + 1")
  endforeach()
  if(NOT count EQUAL 56)
    message(FATAL_ERROR "Checksum table ${table} has ${count} entries; it must have 56, one per block")
  endif()

  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${checksums_var} "${entries}" PARENT_SCOPE)
endfunction()

function(wzk_firmware_library target folder)
  wzk_read_firmware("${folder}" WZK_FIRMWARE_BYTES WZK_FIRMWARE_CHECKSUMS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/image.bin" "${folder}/checksums.txt")
  set(WZK_FIRMWARE_SOURCE "${folder}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/firmware_data.cpp.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp" @ONLY)
  add_library(${target} STATIC "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  target_link_libraries(${target} PUBLIC wzk_update)
endfunction()
