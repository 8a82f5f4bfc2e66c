# The checks an image file passes before stb_image decodes it (vetting/),
# with the decoders they use: libjpeg-turbo and libpng with zlib, Debian's
# packages here and, for Windows and the browser, the same sources built by
# scripts/build-image-libs into a prefix on CMAKE_FIND_ROOT_PATH. Static
# libraries there, so the program stays one file.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)

add_library(vantorel_vetting STATIC
  ${PROJECT_SOURCE_DIR}/vetting/image_file.cpp
  ${PROJECT_SOURCE_DIR}/vetting/image_vetting.cpp
  ${PROJECT_SOURCE_DIR}/vetting/jpeg_blocks.c
  ${PROJECT_SOURCE_DIR}/vetting/jpeg_markers.c
  ${PROJECT_SOURCE_DIR}/vetting/jpeg_refinements.c
  ${PROJECT_SOURCE_DIR}/vetting/jpeg_vetting.c
  ${PROJECT_SOURCE_DIR}/vetting/png_vetting.c)
target_include_directories(vantorel_vetting PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
target_compile_features(vantorel_vetting PRIVATE cxx_std_17)
target_link_libraries(vantorel_vetting PRIVATE vantorel_warnings JPEG::JPEG PNG::PNG ZLIB::ZLIB)
