# The browser build's dependencies, for Emscripten's toolchain: its own GLFW
# 3 (part of its runtime, not a port: nothing is downloaded), and the
# headers of Debian's GLM and stb_image. Those two come through a directory
# of links of their own, never through the build machine's /usr/include,
# whose C library headers would shadow Emscripten's; pkg-config is not
# asked, since it answers for the build machine (its libstb cannot link).
# Offers the targets glfw and glm::glm, and STB_IMAGE_INCLUDE_DIR for the
# stb_image implementation compiled here.
find_path(vantorel_glm_dir glm/glm.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(vantorel_stb_dir stb_image.h PATHS /usr/include PATH_SUFFIXES stb
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(STB_IMAGE_INCLUDE_DIR ${CMAKE_CURRENT_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${STB_IMAGE_INCLUDE_DIR})
file(CREATE_LINK ${vantorel_glm_dir}/glm ${STB_IMAGE_INCLUDE_DIR}/glm SYMBOLIC)
file(CREATE_LINK ${vantorel_stb_dir}/stb_image.h ${STB_IMAGE_INCLUDE_DIR}/stb_image.h SYMBOLIC)

add_library(glfw INTERFACE IMPORTED)
target_link_options(glfw INTERFACE -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${STB_IMAGE_INCLUDE_DIR})

# The shader files are read through streams that raise on failure, and
# Emscripten turns exceptions off unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The image vetting's decoders (libjpeg-turbo, libpng, zlib) have no package
# for the browser: scripts/install-deps web builds them from Debian's source
# packages into the web preset's build folder, where this default finds them.
set(VANTOREL_WEB_DEPS ${CMAKE_BINARY_DIR}/image-libs
    CACHE PATH "Where libjpeg-turbo, libpng and zlib built for the browser are installed")
if(NOT EXISTS ${VANTOREL_WEB_DEPS}/lib/libjpeg.a OR NOT EXISTS ${VANTOREL_WEB_DEPS}/lib/libpng.a)
  message(FATAL_ERROR "The browser build needs libjpeg-turbo, libpng and zlib built for it in "
          "${VANTOREL_WEB_DEPS}: run scripts/install-deps web first (it builds them there for the "
          "web preset), or scripts/build-image-libs with Emscripten's toolchain file and that folder.")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${VANTOREL_WEB_DEPS})
