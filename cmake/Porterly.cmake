# One folder = one static library named porterly_<name>; its sources are every .cpp in the folder
# and its sub-folders.
# Headers are included as "<folder>/<file>.h" from the src/ (or project) root.
function(porterly_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(porterly_${name} STATIC ${sources})
  target_include_directories(porterly_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  target_link_libraries(porterly_${name} PUBLIC ${ARG_DEPS})
endfunction()

# One test executable per source folder: every .cpp under tests/<folder>.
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
