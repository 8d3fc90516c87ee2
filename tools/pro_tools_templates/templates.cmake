# The Pro Tools writer's template sessions: a small program builds them from their description
# with the session builder of the tests, and the pro_tools library embeds the files it writes.
# Included from src/pro_tools/CMakeLists.txt after the library is declared.

set(porterly_templates_dir ${PROJECT_SOURCE_DIR}/tools/pro_tools_templates)
file(GLOB porterly_template_document_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/pro_tools/document/*.cpp)
add_executable(porterly_pro_tools_templates
  ${porterly_templates_dir}/main.cpp
  ${porterly_templates_dir}/template_description.cpp
  ${PROJECT_SOURCE_DIR}/tests/pro_tools/session_builder.cpp
  ${PROJECT_SOURCE_DIR}/tests/pro_tools/session_blocks.cpp
  ${porterly_template_document_sources})
target_include_directories(porterly_pro_tools_templates PRIVATE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${porterly_templates_dir})
target_link_libraries(porterly_pro_tools_templates PRIVATE porterly_core)
# g++ 12 at -O3 reports a false overflow inside libstdc++ for the builder's byte vectors.
target_compile_options(porterly_pro_tools_templates PRIVATE -Wno-stringop-overflow)

set(porterly_track_template ${CMAKE_CURRENT_BINARY_DIR}/track_template.ptx)
set(porterly_region_template ${CMAKE_CURRENT_BINARY_DIR}/region_template.ptx)
add_custom_command(
  OUTPUT ${porterly_track_template} ${porterly_region_template}
  COMMAND porterly_pro_tools_templates ${CMAKE_CURRENT_BINARY_DIR}
  DEPENDS porterly_pro_tools_templates
  COMMENT "Generating the Pro Tools template sessions")
add_custom_target(porterly_pro_tools_template_files DEPENDS ${porterly_track_template} ${porterly_region_template})
add_dependencies(porterly_pro_tools porterly_pro_tools_template_files)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/pro_tools/templates/embedded_templates.cpp PROPERTIES
  OBJECT_DEPENDS "${porterly_track_template};${porterly_region_template}"
  COMPILE_DEFINITIONS
    "PORTERLY_TRACK_TEMPLATE_PATH=\"${porterly_track_template}\";PORTERLY_REGION_TEMPLATE_PATH=\"${porterly_region_template}\"")
