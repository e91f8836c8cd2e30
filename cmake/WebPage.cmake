# The web pages: each is <output>.html with its .js, .wasm and .worker.js and
# its manifest, written with the pages' script, stylesheet, icons and service
# worker into one folder of static files (build/<preset>/site) that any web
# server can serve as they are (web/make-site.py).
set(WZK_PAGES_DIR ${CMAKE_BINARY_DIR}/pages)
set(WZK_SITE_DIR ${CMAKE_BINARY_DIR}/site)
configure_file(${PROJECT_SOURCE_DIR}/resources/icon/wzk6804-update-48.png ${WZK_PAGES_DIR}/icon.png COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/icon/wzk6804-update-192.png ${WZK_PAGES_DIR}/icon-192.png COPYONLY)
set_property(GLOBAL PROPERTY WZK_SITE_FILES
  ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/page.css ${PROJECT_SOURCE_DIR}/web/progress-worker.js
  ${WZK_PAGES_DIR}/icon.png ${WZK_PAGES_DIR}/icon-192.png)
# The pages run their own scripts, workers and WebAssembly and nothing else;
# none of them is written into a page.
set(WZK_PAGE_POLICY "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; connect-src 'self'; style-src 'self'; img-src 'self'; manifest-src 'self'; base-uri 'none'; form-action 'none'")

# wzk_add_page(<target> [SIMULATED_ONLY] [MAIN_THREAD] OUTPUT <name> KIND updater|demo TITLE <text>
#              INTRO <text> [NOTICE <text>] THREADS <n> FIRMWARE <library> SOURCES <files...>
#              LIBS <targets...>)
# MAIN_THREAD: main() runs on the page's main thread, and starts the program
# there (device/web_wait.h); otherwise main() runs on a worker, as the UI thread.
# THREADS: the program's worker threads that start with the page (a UI thread
# on a worker included); each is a worker made and loaded before main() runs,
# so no more than that. A thread started later gets a worker of its own then.
function(wzk_add_page target)
  # PARSE_ARGV keeps a text's semicolons in the text (from ${ARGN} each would
  # split it into list items, and the page would show the text up to the first).
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SIMULATED_ONLY;MAIN_THREAD" "OUTPUT;KIND;TITLE;INTRO;NOTICE;THREADS;FIRMWARE"
                        "SOURCES;LIBS")
  set(WZK_PAGE_KIND ${ARG_KIND})
  set(WZK_PAGE_TITLE "${ARG_TITLE}")
  set(WZK_PAGE_INTRO "${ARG_INTRO}")
  set(WZK_PAGE_NOTICE "${ARG_NOTICE}")
  # SIMULATED_ONLY: the page's HID bus lists no real device, only the stand-in
  # devices a test puts in place of the browser's.
  if(ARG_SIMULATED_ONLY)
    set(WZK_PAGE_SIMULATED_ONLY "true")
  else()
    set(WZK_PAGE_SIMULATED_ONLY "false")
  endif()
  if(ARG_MAIN_THREAD)
    set(WZK_PAGE_MAIN_THREAD "yes")
    set(proxy -sPROXY_TO_PTHREAD=0)
  else()
    set(WZK_PAGE_MAIN_THREAD "no")
    set(proxy -sPROXY_TO_PTHREAD=1)
  endif()
  if(ARG_NOTICE)
    set(WZK_PAGE_NOTICE_HIDDEN "")
  else()
    set(WZK_PAGE_NOTICE_HIDDEN "hidden")
  endif()
  set(WZK_PAGE_OUTPUT ${ARG_OUTPUT})
  set(shell ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT}-shell.html)
  configure_file(${PROJECT_SOURCE_DIR}/web/page.html.in ${shell} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/web/manifest.webmanifest.in ${WZK_PAGES_DIR}/${ARG_OUTPUT}.webmanifest @ONLY)
  foreach(ext html js wasm worker.js webmanifest)
    set_property(GLOBAL APPEND PROPERTY WZK_SITE_FILES ${WZK_PAGES_DIR}/${ARG_OUTPUT}.${ext})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY WZK_SITE_PAGES ${target})

  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_FIRMWARE} ${ARG_LIBS})
  wzk_warnings(${target})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT}
    SUFFIX ".html"
    RUNTIME_OUTPUT_DIRECTORY ${WZK_PAGES_DIR}
    LINK_DEPENDS "${shell};${PROJECT_SOURCE_DIR}/device/hid_bus_web.js;${PROJECT_SOURCE_DIR}/device/web_wait.js;${PROJECT_SOURCE_DIR}/ui/web/web_dialog.js")
  target_link_options(${target} PRIVATE
    "SHELL:--shell-file ${shell}"
    ${proxy}
    -sPTHREAD_POOL_SIZE=${ARG_THREADS}
    -sINITIAL_MEMORY=33554432
    -sENVIRONMENT=web,worker
    # Emscripten 3.1.6 calls its HTML minifier with a malformed command line
    # (and Debian has no htmlmin): the page is small, it stays as written.
    -sMINIFY_HTML=0
    "-sEXPORTED_FUNCTIONS=_main,_malloc,_free")
  if(ARG_FIRMWARE STREQUAL "wzk_firmware_standin")
    message(STATUS "wzk6804: ${ARG_OUTPUT}.html carries the stand-in development image")
  else()
    message(STATUS "wzk6804: ${ARG_OUTPUT}.html carries ${WZK_HARDWARE_FIRMWARE}")
  endif()
endfunction()

# The site, once every page is added: build/<preset>/site, made from what
# build/<preset>/site.json lists (which the browser tests use again to make a
# next version of the site).
function(wzk_add_site)
  # The page script's own texts in every language, from the catalogs the
  # program's tables are made of.
  set(catalogs_js ${WZK_PAGES_DIR}/catalogs.js)
  set(table_args "")
  foreach(mo IN LISTS WZK_MO_FILES)
    string(REGEX REPLACE "^.*/share/locale/([^/]+)/LC_MESSAGES/.*$" "\\1" lang "${mo}")
    list(APPEND table_args ${lang}=${mo})
  endforeach()
  add_custom_command(OUTPUT ${catalogs_js}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/i18n/make_tables.py --js ${catalogs_js}
            ${PROJECT_SOURCE_DIR}/po/wzk6804-update.pot web/,ui/web/,app/CMakeLists.txt,monitor/ ${table_args}
    DEPENDS ${PROJECT_SOURCE_DIR}/i18n/make_tables.py ${PROJECT_SOURCE_DIR}/po/wzk6804-update.pot ${WZK_MO_FILES}
    COMMENT "Making the page's catalogs"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY WZK_SITE_FILES ${catalogs_js})
  get_property(files GLOBAL PROPERTY WZK_SITE_FILES)
  get_property(pages GLOBAL PROPERTY WZK_SITE_PAGES)
  set(worker ${PROJECT_SOURCE_DIR}/web/service-worker.js.in)
  list(JOIN files "\",\n    \"" listed)
  set(settings ${CMAKE_BINARY_DIR}/site.json)
  file(WRITE ${settings} "{\n  \"version\": \"${PROJECT_VERSION}\",\n  \"policy\": \"${WZK_PAGE_POLICY}\",\n"
                         "  \"worker\": \"${worker}\",\n  \"files\": [\n    \"${listed}\"\n  ]\n}\n")
  add_custom_command(OUTPUT ${WZK_SITE_DIR}/service-worker.js
    COMMAND python3 ${PROJECT_SOURCE_DIR}/web/make-site.py ${WZK_SITE_DIR} ${settings}
    DEPENDS ${pages} ${files} ${worker} ${settings} ${PROJECT_SOURCE_DIR}/web/make-site.py
    COMMENT "Making the web site in ${WZK_SITE_DIR}"
    VERBATIM)
  add_custom_target(wzk_site ALL DEPENDS ${WZK_SITE_DIR}/service-worker.js)
endfunction()
