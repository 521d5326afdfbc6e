# Plain writers of the archive and its entries: the tools' checked writers build on them, and
# the tests and the fuzzers' seed programs make well-formed and damaged data with them.
add_library(retrace_archive_builder INTERFACE)
target_include_directories(retrace_archive_builder INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(retrace_archive_builder INTERFACE retrace_data_format)
