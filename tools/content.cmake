# retrace-tool: archive, picture and mesh converters and the built-in content generator.
file(GLOB tool_lib_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tool/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/content/*.cpp)
# The output folder's system side: output_folder_posix.cpp or output_folder_win.cpp.
if(WIN32)
  list(FILTER tool_lib_sources EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER tool_lib_sources EXCLUDE REGEX "_win\\.cpp$")
endif()
add_library(retrace_tool_lib STATIC ${tool_lib_sources})
target_include_directories(retrace_tool_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(retrace_tool_lib PUBLIC retrace_archive_builder retrace_xmwriter PNG::PNG retrace_base)
# The generated content must not depend on whether the compiler fuses multiply and add.
target_compile_options(retrace_tool_lib PRIVATE -ffp-contract=off)

add_executable(retrace-tool ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(retrace-tool PRIVATE retrace_tool_lib retrace_manpage CLI11::CLI11)
target_compile_definitions(retrace-tool PRIVATE RETRACE_VERSION="${PROJECT_VERSION}")
set_target_properties(retrace-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# Every build carries the built-in content in build/data.
set(RETRACE_DATA_DIR ${PROJECT_BINARY_DIR}/data)
add_custom_command(
  OUTPUT ${RETRACE_DATA_DIR}/vastel.dat ${RETRACE_DATA_DIR}/vastsong.xm
  COMMAND retrace-tool assets --force ${RETRACE_DATA_DIR}
  DEPENDS retrace-tool
  COMMENT "Generating the built-in content in ${RETRACE_DATA_DIR}")
add_custom_target(retrace_content ALL
  DEPENDS ${RETRACE_DATA_DIR}/vastel.dat ${RETRACE_DATA_DIR}/vastsong.xm)
