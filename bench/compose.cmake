# The frame composition passes, on one thread and split over the thread pool.
retrace_bench(compose ${CMAKE_CURRENT_LIST_DIR}/compose_bench.cpp)
target_link_libraries(bench_compose PRIVATE retrace_render3d)
target_include_directories(bench_compose PRIVATE ${PROJECT_SOURCE_DIR}/src)
