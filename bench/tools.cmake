# retrace-tool's true-colour mapping onto a palette.
retrace_bench(tools ${CMAKE_CURRENT_LIST_DIR}/tools_bench.cpp)
target_link_libraries(bench_tools PRIVATE retrace_tool_lib)
