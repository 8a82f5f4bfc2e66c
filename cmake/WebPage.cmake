# The browser build's page: vantorel.html (our own shell, web/shell.html)
# with vantorel.js and vantorel.wasm, and the shaders and images packed into
# vantorel.data with its loader vantorel.data.js, all in the build
# directory. Serve that directory and open vantorel.html.
# Linked into a folder of its own, then copied beside the data under
# temporary names and renamed, the page last: make links again after a link
# or a copy cut short, and the served folder never holds a .js and a .wasm
# of two links.
set_target_properties(vantorel PROPERTIES SUFFIX .html
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/page-link)
foreach(file vantorel.js vantorel.wasm vantorel.html)
  add_custom_command(TARGET vantorel POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy page-link/${file} ${file}.partial
    COMMAND ${CMAKE_COMMAND} -E rename ${file}.partial ${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
endforeach()
target_sources(vantorel PRIVATE app/browser_frame_loop.cpp gpu/webgl_stand_ins.cpp)
set(vantorel_shell ${CMAKE_CURRENT_SOURCE_DIR}/web/shell.html)
# EXIT_RUNTIME: the exit status reaches the page. MINIFY_HTML=0: Debian's
# minifier step fails on a shell of its own. FORCE_FILESYSTEM: the data
# package is loaded by a script of its own, which needs the file system's
# functions the program alone would not keep. No extension is enabled
# unasked: the program uses none, and enabling them all took about 40 ms
# of the start-up.
target_link_options(vantorel PRIVATE --shell-file ${vantorel_shell} -sEXIT_RUNTIME=1
                    -sMINIFY_HTML=0 -sFORCE_FILESYSTEM=1
                    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0)
# The memory grows as the images need: a fixed 16 MiB aborts the page on a
# 2048 x 2048 PNG. Up to 2 GiB, what the page's 32-bit heap addresses hold
# for the JavaScript side; past that, or when the browser gives no more, a
# failed allocation returns NULL and the texture prints its failure line.
target_link_options(vantorel PRIVATE -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
                    -sABORTING_MALLOC=0)
set_property(TARGET vantorel APPEND PROPERTY LINK_DEPENDS ${vantorel_shell})
# The smaller allocator: the page allocates little, once, and 3 KB less to
# fetch shows in its first frame. Only a browser's page runs the program:
# the script's ways of running under Node.js or a shell are left out.
target_link_options(vantorel PRIVATE -sMALLOC=emmalloc -sENVIRONMENT=web)

# The program finds its files relative to its working directory, the root of
# the page's file system: the package holds them at the same paths as the
# build directory (where vantorel_data copies them).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VANTOREL_FILE_PACKAGER ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py)
set(vantorel_data_sources ${vantorel_shaders} ${vantorel_images})
list(TRANSFORM vantorel_data_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vantorel.data ${CMAKE_CURRENT_BINARY_DIR}/vantorel.data.js
  COMMAND ${Python3_EXECUTABLE} ${VANTOREL_FILE_PACKAGER} vantorel.data --preload
          ${vantorel_data_files} --js-output=vantorel.data.js
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS vantorel_data ${vantorel_data_sources}
  COMMENT "Packing the shaders and images for the page"
  VERBATIM)
add_custom_target(vantorel_web_data ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vantorel.data)
add_dependencies(vantorel vantorel_web_data)

# The page's end-to-end tests (tests/web/page_test.py), each case on both
# renderers Chromium offers without a GPU: SwiftShader, and Mesa's llvmpipe
# through ANGLE's GL, which needs an X server (DISPLAY; scripts/test --web
# starts a private one); and in Firefox, on llvmpipe in a window on a
# private Xvfb of its own. One CTest test for each class of cases, which
# share a browser; the classes are listed by the test file itself.
if(VANTOREL_BUILD_TESTS)
  enable_testing()
  set(vantorel_page_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/page_test.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vantorel_page_test})
  execute_process(COMMAND ${Python3_EXECUTABLE} ${vantorel_page_test} --list
                  OUTPUT_VARIABLE vantorel_page_cases COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" vantorel_page_cases "${vantorel_page_cases}")
  # The page tests judge the canvas and make their image files with the
  # tests' own judge and catalogue (tests/tools), built here for the build
  # machine with its own compilers, in test-tools/.
  include(ExternalProject)
  ExternalProject_Add(vantorel_test_tools
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/tools
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/test-tools
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(renderer swiftshader llvmpipe firefox)
    set(vantorel_engine VANTOREL_ENGINE=chromium;VANTOREL_RENDERER=${renderer})
    set(vantorel_cores 1)
    # A Firefox case keeps about one and a half cores busy while it runs:
    # counted as two, ctest -j N starts no more of them than N cores carry.
    if(renderer STREQUAL firefox)
      set(vantorel_engine VANTOREL_ENGINE=firefox)
      set(vantorel_cores 2)
    endif()
    foreach(cases IN LISTS vantorel_page_cases)
      if(cases STREQUAL "")
        continue()
      endif()
      add_test(NAME web.${renderer}.${cases} COMMAND ${Python3_EXECUTABLE} ${vantorel_page_test} ${cases})
      # Skipped when every case was (scripts/test --web names each skipped case).
      set_tests_properties(web.${renderer}.${cases} PROPERTIES
        ENVIRONMENT "${vantorel_engine};VANTOREL_WEB_BUILD=${CMAKE_CURRENT_BINARY_DIR};VANTOREL_FILE_PACKAGER=${VANTOREL_FILE_PACKAGER}"
        SKIP_RETURN_CODE 77
        PROCESSORS ${vantorel_cores}
        TIMEOUT 1200)
    endforeach()
  endforeach()
  # The page's local server, on a folder of its own: no browser needed.
  add_test(NAME web.server
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/server_test.py)
  # Where scripts/run --web's headless run writes: nowhere but its own
  # temporary folders.
  add_test(NAME web.own_folders
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/own_folders_test.py)
  set_tests_properties(web.own_folders PROPERTIES
    ENVIRONMENT "VANTOREL_WEB_BUILD=${CMAKE_CURRENT_BINARY_DIR}" TIMEOUT 600)
endif()
