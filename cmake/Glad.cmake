# Generates the GL 3.3 core loader into the build tree at configure time with
# Debian's glad 2 generator, and offers it as the static library `glad`.
find_program(GLAD_EXECUTABLE glad REQUIRED)

set(glad_dir ${CMAKE_BINARY_DIR}/glad)
if(NOT EXISTS ${glad_dir}/src/gl.c)
  execute_process(
    COMMAND ${GLAD_EXECUTABLE} --api gl:core=3.3 --extensions "" --reproducible
            --quiet --out-path ${glad_dir} c
    RESULT_VARIABLE glad_result)
  if(NOT glad_result EQUAL 0 OR NOT EXISTS ${glad_dir}/src/gl.c)
    message(FATAL_ERROR "glad could not generate the GL loader (${glad_result})")
  endif()
endif()

add_library(glad STATIC ${glad_dir}/src/gl.c)
target_include_directories(glad SYSTEM PUBLIC ${glad_dir}/include)
set_target_properties(glad PROPERTIES POSITION_INDEPENDENT_CODE ON)
