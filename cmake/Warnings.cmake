# High warning level for the project's own targets (not for third-party code).
function(wzk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    # __DATE__ and __TIME__ would make every build differ from the last.
    -Wdate-time)
  if(WZK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
