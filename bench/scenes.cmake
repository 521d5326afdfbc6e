# Per-scene frame work over a whole headless run in the benchmark's own process.
retrace_bench(scenes ${CMAKE_CURRENT_LIST_DIR}/scenes_bench.cpp)
target_link_libraries(bench_scenes PRIVATE retrace_demo retrace_player)
target_include_directories(bench_scenes PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_scenes PRIVATE RETRACE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_scenes retrace_content)
