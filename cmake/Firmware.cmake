# Embeds a firmware folder (image.bin + checksums.txt) as a static library that
# defines CarriedFirmware(). The values are checked here, at configure time, so
# that a wrong image never gets as far as a controller: against the model the
# build updates (the WZK_MODEL_* variables of cmake/Model.cmake's
# wzk_read_model, which must have been called).
include(${CMAKE_CURRENT_LIST_DIR}/Model.cmake)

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

  if(NOT DEFINED WZK_MODEL_IMAGE_SIZE)
    message(FATAL_ERROR "wzk_read_firmware: no model read (cmake/Model.cmake, wzk_read_model)")
  endif()
  file(SIZE "${image}" size)
  if(NOT size EQUAL WZK_MODEL_IMAGE_SIZE)
    message(FATAL_ERROR "Firmware image ${image} is ${size} bytes; it must be exactly ${WZK_MODEL_IMAGE_SIZE} (${WZK_MODEL_BLOCK_COUNT} blocks of ${WZK_MODEL_BLOCK_SIZE_TEXT})")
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
  if(NOT count EQUAL WZK_MODEL_BLOCK_COUNT)
    message(FATAL_ERROR "Checksum table ${table} has ${count} entries; it must have ${WZK_MODEL_BLOCK_COUNT}, one per block")
  endif()
  wzk_check_known_rows("${table}" "${entries}")

  set(${bytes_var} "${bytes}" PARENT_SCOPE)
  set(${checksums_var} "${entries}" PARENT_SCOPE)
endfunction()

# wzk_check_known_rows(<table file> <entries "0x...u," one per block>): a fatal
# error naming the row (or the total) and both values where the table differs
# from what the model's entry knows of the table its firmware comes with
# (checksumRows and checksumTotal: the total is what the success message of a
# complete update shows). A table that differs in any of them belongs to some
# other image.
function(wzk_check_known_rows table entries)
  set(rows ${WZK_MODEL_CHECKSUM_ROWS})
  set(known_total ${WZK_MODEL_CHECKSUM_TOTAL})
  string(REGEX REPLACE "u,$" "" values "${entries}")
  string(REPLACE "u," ";" values "${values}")
  while(rows)
    list(POP_FRONT rows row known)
    list(GET values ${row} value)
    math(EXPR got "${value}")
    math(EXPR want "${known}")
    if(NOT got EQUAL want)
      wzk_model_hex(${got} 8 got_hex)
      message(FATAL_ERROR "Checksum table ${table}: row ${row} is ${got_hex}; the controller's firmware has ${known} there")
    endif()
  endwhile()
  set(total 0)
  foreach(value IN LISTS values)
    math(EXPR total "(${total} + ${value}) & 0xFFFFFFFF")
  endforeach()
  math(EXPR want "${known_total}")
  if(NOT total EQUAL want)
    wzk_model_hex(${total} 8 total_hex)
    message(FATAL_ERROR "Checksum table ${table}: the entries add up to ${total_hex}; the controller's firmware's add up to ${known_total}")
  endif()
endfunction()

# wzk_firmware_library(<target> <folder>): the folder's image and table as a
# static library. It also says whether the image is the stand-in development
# image, by its content, so that a program carrying it can say so whatever
# folder it came from.
function(wzk_firmware_library target folder)
  wzk_read_firmware("${folder}" WZK_FIRMWARE_BYTES WZK_FIRMWARE_CHECKSUMS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${folder}/image.bin" "${folder}/checksums.txt")
  set(WZK_FIRMWARE_SOURCE "${folder}")
  file(SHA256 "${folder}/image.bin" image_hash)
  file(SHA256 "${WZK_MODEL_STANDIN_DIR}/image.bin" standin_hash)
  if(image_hash STREQUAL standin_hash)
    set(WZK_FIRMWARE_IS_STANDIN true)
  else()
    set(WZK_FIRMWARE_IS_STANDIN false)
  endif()
  set(${target}_IS_STANDIN ${WZK_FIRMWARE_IS_STANDIN} PARENT_SCOPE)
  # The digests a program shows of what it carries: of the two files exactly
  # as given (the table with its comments and line ends), so that an owner can
  # run sha256sum on the files the firmware's maker publishes and compare.
  set(WZK_FIRMWARE_IMAGE_SHA256 ${image_hash})
  file(SHA256 "${folder}/checksums.txt" WZK_FIRMWARE_TABLE_SHA256)
  set(${target}_IMAGE_SHA256 ${WZK_FIRMWARE_IMAGE_SHA256} PARENT_SCOPE)
  set(${target}_TABLE_SHA256 ${WZK_FIRMWARE_TABLE_SHA256} PARENT_SCOPE)
  configure_file("${PROJECT_SOURCE_DIR}/cmake/firmware_data.cpp.in" "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp" @ONLY)
  add_library(${target} STATIC "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  target_link_libraries(${target} PUBLIC wzk_update)
  # Where it came from, for the tests that compare a program's digests with
  # the files.
  set_target_properties(${target} PROPERTIES WZK_FIRMWARE_FOLDER "${folder}")
endfunction()
