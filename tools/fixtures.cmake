# Archives and entries built in memory, well-formed or damaged on purpose: for the tests and
# the fuzzers' seed programs.
add_library(retrace_archive_builder INTERFACE)
target_include_directories(retrace_archive_builder INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(retrace_archive_builder INTERFACE retrace_data_format)
