# The hardening a Debian package is built with, for the Linux executables:
# stack protection, fortified C library calls, full RELRO with immediate
# binding, and position-independent executables. Left out of the sanitizer
# builds, whose own instrumentation they would only get in the way of.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

option(WZK_HARDENING "Build the Linux executables with the distribution's hardening flags" ON)

if(WZK_HARDENING AND WZK_PLATFORM STREQUAL "linux" AND NOT WZK_SANITIZE)
  add_compile_options(-fstack-protector-strong)
  foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "WZK_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  # The fortified calls exist only where the compiler optimises.
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
