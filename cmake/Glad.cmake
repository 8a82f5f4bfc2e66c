# Generates the GL 3.3 core loader into the build tree with Debian's glad 2
# generator, and offers it as the static library `vantorel_glad`. The
# generator and its options are written to a stamp file that changes only
# when they do; the loader depends on it, so a changed option regenerates it
# on the next build, and an unchanged one never does.
find_program(GLAD_EXECUTABLE glad REQUIRED)

set(glad_options --api gl:core=3.3 --extensions= --reproducible --quiet)
set(glad_dir ${CMAKE_CURRENT_BINARY_DIR}/glad)
file(CONFIGURE OUTPUT ${glad_dir}/options.stamp
     CONTENT "${GLAD_EXECUTABLE} ${glad_options}\n")

add_custom_command(
  OUTPUT ${glad_dir}/src/gl.c ${glad_dir}/include/glad/gl.h
  COMMAND ${GLAD_EXECUTABLE} ${glad_options} --out-path ${glad_dir} c
  DEPENDS ${glad_dir}/options.stamp
  COMMENT "Generating the GL loader with glad"
  VERBATIM)

add_library(vantorel_glad STATIC ${glad_dir}/src/gl.c ${glad_dir}/include/glad/gl.h)
target_include_directories(vantorel_glad SYSTEM PUBLIC ${glad_dir}/include)
set_target_properties(vantorel_glad PROPERTIES POSITION_INDEPENDENT_CODE ON)
