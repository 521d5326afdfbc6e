# The whole demonstration: speed against real time, peak memory, processor load in real time.
retrace_bench(whole_run ${CMAKE_CURRENT_LIST_DIR}/whole_run_bench.cpp)
target_link_libraries(bench_whole_run PRIVATE retrace_demo retrace_player retrace_render3d)
target_include_directories(bench_whole_run PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_whole_run PRIVATE RETRACE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_whole_run retrace retrace_content)
