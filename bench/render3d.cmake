retrace_bench(render3d ${CMAKE_CURRENT_LIST_DIR}/render3d_bench.cpp)
target_link_libraries(bench_render3d PRIVATE retrace_render3d)
