# Run by cpack between its install into the staging folder and the package:
# every folder the package holds gets rwxr-xr-x. An install makes folders
# through the umask of whoever builds (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
# is masked by it too), so a umask of 077 would give the same package other
# modes, and folders that only root may enter.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
