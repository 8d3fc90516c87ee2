# Repeated builds on one machine reuse compiled objects when ccache is installed.
find_program(PORTERLY_CCACHE ccache)
if(PORTERLY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PORTERLY_CCACHE})
endif()

# One folder = one static library named porterly_<name>; its sources are every .cpp in the folder
# and its sub-folders (one per concern). Headers are included as "<folder>/<concern>/<file>.h" from
# the src/ (or project) root.
function(porterly_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(porterly_${name} STATIC ${sources})
  target_include_directories(porterly_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(porterly_${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test executable per source folder: every .cpp under tests/<folder>, sub-folders included.
function(porterly_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(porterly_${name}_tests ${sources})
  target_link_libraries(porterly_${name}_tests PRIVATE ${ARG_DEPS} porterly_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(porterly_${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
