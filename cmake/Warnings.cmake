# High warning level for the project's own targets (not for third-party code).
function(wzk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  if(WZK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
