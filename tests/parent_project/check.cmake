# Configures, builds and runs the parent project in BINARY_DIR with the
# compilers of the build under test; any step failing fails the test.
file(REMOVE_RECURSE ${BINARY_DIR})
foreach(step configure build run)
  if(step STREQUAL configure)
    set(command ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${BINARY_DIR}
        -DVANTOREL_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_C_COMPILER=${C_COMPILER}
        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
  elseif(step STREQUAL build)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
    set(command ${CMAKE_COMMAND} --build ${BINARY_DIR} --target parent -j ${jobs})
  else()
    set(command ${BINARY_DIR}/parent)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The parent project's ${step} step failed (${status}):\n${out}")
  endif()
endforeach()
