# The controller model a build updates, read once from its entry in the
# models file (device/models.json) and handed to everything that names it:
# the C++ core (device/model_entry.h, generated), the firmware folder's checks
# (cmake/Firmware.cmake), the udev rule, the metainfo, the manual pages, the
# package's description and the web page's device filter. Usable in script
# mode too (tests/firmware_checks.cmake, tests/second_model.cmake).
#
# An entry's fields:
#   name           the Device field's text once a controller is identified
#   vendorId, productId   the USB IDs its loader's HID interface carries ("0x0079")
#   appAreaStart   address of block 0 of the application area the loader rewrites
#   blockSize      bytes per erase/write block
#   blockCount     blocks in the area (at most 255: a request carries the index in one byte)
#   chunkSize      image bytes per data report: 64, what an output report carries
#   fileVersion    the carried firmware's version ("0x0223" shows as V2.23; at least 2,
#                  as the demo's controller runs two releases before it)
#   checksumRows   what is known of the checksum table that comes with the
#                  model's firmware: {"row": "0x..."}; a folder whose table
#                  differs in any of them belongs to some other image
#   checksumTotal  the sum of that table (mod 2^32), which the success message shows
#   standIn        the folder of the stand-in development image for the
#                  simulated controller, relative to the models file

get_filename_component(_WZK_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# "0x" and `digits` upper-case hexadecimal digits of `value`.
function(wzk_model_hex value digits out_var)
  math(EXPR hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 text)
  string(TOUPPER "${text}" text)
  string(LENGTH "${text}" length)
  while(length LESS digits)
    string(PREPEND text "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out_var} "0x${text}" PARENT_SCOPE)
endfunction()

# A number of the entry within [low, high], or a fatal error naming the field.
# `field` may be a path: checksumRows;3.
function(_wzk_model_number json key field low high out_var)
  string(REPLACE ";" "." shown "${field}")
  string(JSON value ERROR_VARIABLE error GET "${json}" models "${key}" ${field})
  if(error)
    message(FATAL_ERROR "Model '${key}' in ${WZK_MODELS_FILE}: no field '${shown}'")
  endif()
  if(NOT value MATCHES "^(0x[0-9a-fA-F]+|[0-9]+)$")
    message(FATAL_ERROR "Model '${key}' in ${WZK_MODELS_FILE}: ${shown} is '${value}', not a number")
  endif()
  math(EXPR number "${value}")
  math(EXPR low_number "${low}")
  math(EXPR high_number "${high}")
  if(number LESS low_number OR number GREATER high_number)
    message(FATAL_ERROR "Model '${key}' in ${WZK_MODELS_FILE}: ${shown} is ${value}; it must be from ${low} to ${high}")
  endif()
  set(${out_var} ${number} PARENT_SCOPE)
endfunction()

# wzk_read_model(<models file> <key>): sets WZK_MODEL_* in the caller's scope,
# or stops with what is wrong with the entry.
function(wzk_read_model file key)
  set(WZK_MODELS_FILE "${file}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Models file ${file} is missing")
  endif()
  file(READ "${file}" json)
  string(JSON entry ERROR_VARIABLE error GET "${json}" models "${key}")
  if(error)
    string(JSON count LENGTH "${json}" models)
    set(keys "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON k MEMBER "${json}" models ${i})
      list(APPEND keys "${k}")
    endforeach()
    list(JOIN keys ", " keys)
    message(FATAL_ERROR "Models file ${file} has no model '${key}' (it has: ${keys})")
  endif()

  # The name goes into C++, roff, XML and udev text as it stands: letters,
  # digits and a few marks only.
  string(JSON name GET "${json}" models "${key}" name)
  if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9 ._-]*$")
    message(FATAL_ERROR "Model '${key}' in ${file}: name '${name}' may hold only letters, digits, spaces, '.', '_' and '-'")
  endif()
  _wzk_model_number("${json}" "${key}" vendorId 0 0xFFFF vid)
  _wzk_model_number("${json}" "${key}" productId 0 0xFFFF pid)
  _wzk_model_number("${json}" "${key}" appAreaStart 0 0xFFFFFFFF start)
  _wzk_model_number("${json}" "${key}" blockSize 64 65536 block_size)
  _wzk_model_number("${json}" "${key}" blockCount 1 255 block_count)
  _wzk_model_number("${json}" "${key}" chunkSize 64 64 chunk_size)
  _wzk_model_number("${json}" "${key}" fileVersion 2 0xFFFF file_version)  # the demo runs two releases before it
  _wzk_model_number("${json}" "${key}" checksumTotal 0 0xFFFFFFFF total)
  math(EXPR rest "${block_size} % ${chunk_size}")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "Model '${key}' in ${file}: blockSize ${block_size} is not a whole number of ${chunk_size}-byte chunks")
  endif()
  math(EXPR image_size "${block_size} * ${block_count}")
  math(EXPR end "${start} + ${image_size}")
  if(end GREATER 4294967296)
    message(FATAL_ERROR "Model '${key}' in ${file}: the application area ends past 32-bit addresses")
  endif()

  # The known rows, in row order, as "row;0x........" pairs.
  string(JSON row_count ERROR_VARIABLE error LENGTH "${json}" models "${key}" checksumRows)
  if(error)
    message(FATAL_ERROR "Model '${key}' in ${file}: no field 'checksumRows' (give {} when nothing is known)")
  endif()
  set(rows "")
  set(c_rows "")
  math(EXPR last_row "${block_count} - 1")
  if(row_count GREATER 0)
    math(EXPR last "${row_count} - 1")
    set(indexed "")
    foreach(i RANGE ${last})
      string(JSON row MEMBER "${json}" models "${key}" checksumRows ${i})
      if(NOT row MATCHES "^(0|[1-9][0-9]*)$" OR row GREATER_EQUAL block_count)
        message(FATAL_ERROR "Model '${key}' in ${file}: checksumRows has row '${row}'; rows are 0 to ${last_row}")
      endif()
      _wzk_model_number("${json}" "${key}" "checksumRows;${row}" 0 0xFFFFFFFF value)
      wzk_model_hex(${value} 8 value_hex)
      # Zero-padded, so that a plain sort puts the rows in order.
      string(LENGTH "${row}" length)
      set(padded "${row}")
      while(length LESS 3)
        string(PREPEND padded "0")
        math(EXPR length "${length} + 1")
      endwhile()
      list(APPEND indexed "${padded}:${row}:${value_hex}")
    endforeach()
    list(SORT indexed)
    foreach(item IN LISTS indexed)
      string(REPLACE ":" ";" item "${item}")
      list(GET item 1 row)
      list(GET item 2 value_hex)
      list(APPEND rows ${row} ${value_hex})
      string(APPEND c_rows "{${row}, ${value_hex}u}, ")
    endforeach()
  endif()

  string(JSON standin ERROR_VARIABLE error GET "${json}" models "${key}" standIn)
  if(error)
    message(FATAL_ERROR "Model '${key}' in ${file}: no field 'standIn'")
  endif()
  get_filename_component(file_dir "${file}" DIRECTORY)
  get_filename_component(standin "${standin}" ABSOLUTE BASE_DIR "${file_dir}")

  wzk_model_hex(${vid} 4 vid_hex)
  wzk_model_hex(${pid} 4 pid_hex)
  wzk_model_hex(${start} 4 start_hex)
  wzk_model_hex(${file_version} 4 version_hex)
  wzk_model_hex(${total} 8 total_hex)
  string(SUBSTRING "${vid_hex}" 2 -1 vid4)
  string(SUBSTRING "${pid_hex}" 2 -1 pid4)
  string(TOLOWER "${vid4}" vid4_lower)
  string(TOLOWER "${pid4}" pid4_lower)
  # V<major in hexadecimal>.<minor, two hexadecimal digits>, as the window shows it.
  math(EXPR major "${file_version} >> 8" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR minor "${file_version} & 0xFF")
  wzk_model_hex(${minor} 2 minor_hex)
  string(SUBSTRING "${major}" 2 -1 major)
  string(TOUPPER "${major}" major)
  string(SUBSTRING "${minor_hex}" 2 -1 minor_hex)
  # "1 KiB" for whole KiB, else "512 bytes"; the image's size with thousands marked.
  math(EXPR kib_rest "${block_size} % 1024")
  if(kib_rest EQUAL 0)
    math(EXPR kib "${block_size} / 1024")
    set(block_text "${kib} KiB")
  else()
    set(block_text "${block_size} bytes")
  endif()
  set(size_text "${image_size}")
  while(size_text MATCHES "^([0-9]+)([0-9][0-9][0-9])(,.*)?$")
    set(size_text "${CMAKE_MATCH_1},${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  endwhile()

  set(WZK_MODEL_KEY "${key}" PARENT_SCOPE)
  set(WZK_MODEL_NAME "${name}" PARENT_SCOPE)
  set(WZK_MODEL_VENDOR_ID ${vid_hex} PARENT_SCOPE)     # 0x0079
  set(WZK_MODEL_PRODUCT_ID ${pid_hex} PARENT_SCOPE)    # 0x1836
  set(WZK_MODEL_VID ${vid4_lower} PARENT_SCOPE)        # 0079, as sysfs and udev write it
  set(WZK_MODEL_PID ${pid4_lower} PARENT_SCOPE)
  set(WZK_MODEL_VID_UPPER ${vid4} PARENT_SCOPE)        # 0079, as a modalias writes it
  set(WZK_MODEL_PID_UPPER ${pid4} PARENT_SCOPE)
  set(WZK_MODEL_APP_AREA_START ${start_hex} PARENT_SCOPE)
  set(WZK_MODEL_BLOCK_SIZE ${block_size} PARENT_SCOPE)
  set(WZK_MODEL_BLOCK_SIZE_TEXT "${block_text}" PARENT_SCOPE)
  set(WZK_MODEL_BLOCK_COUNT ${block_count} PARENT_SCOPE)
  math(EXPR last_block "${block_count} - 1")
  set(WZK_MODEL_LAST_BLOCK ${last_block} PARENT_SCOPE)
  set(WZK_MODEL_CHUNK_SIZE ${chunk_size} PARENT_SCOPE)
  set(WZK_MODEL_IMAGE_SIZE ${image_size} PARENT_SCOPE)
  set(WZK_MODEL_IMAGE_SIZE_TEXT "${size_text}" PARENT_SCOPE)  # 57,344
  set(WZK_MODEL_FILE_VERSION ${version_hex} PARENT_SCOPE)
  set(WZK_MODEL_VERSION_TEXT "V${major}.${minor_hex}" PARENT_SCOPE)
  set(WZK_MODEL_CHECKSUM_ROWS "${rows}" PARENT_SCOPE)           # row;value;row;value...
  set(WZK_MODEL_CHECKSUM_ROWS_CXX "${c_rows}" PARENT_SCOPE)
  set(WZK_MODEL_CHECKSUM_ROW_COUNT ${row_count} PARENT_SCOPE)
  set(WZK_MODEL_CHECKSUM_TOTAL ${total_hex} PARENT_SCOPE)
  set(WZK_MODEL_STANDIN_DIR "${standin}" PARENT_SCOPE)
endfunction()

# In script mode: the model that -DMODELS_FILE=<file> -DMODEL=<key> name, by
# default the source tree's models file and its wzk6804 entry.
macro(wzk_read_script_model)
  if(NOT MODELS_FILE)
    set(MODELS_FILE "${_WZK_SOURCE_DIR}/device/models.json")
  endif()
  if(NOT MODEL)
    set(MODEL wzk6804)
  endif()
  wzk_read_model("${MODELS_FILE}" "${MODEL}")
endmacro()
