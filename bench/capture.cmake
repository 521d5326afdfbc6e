# The video capture of the whole demonstration against ffmpeg alone encoding the same frames.
retrace_bench(capture ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
target_link_libraries(bench_capture PRIVATE retrace_demo retrace_player)
target_include_directories(bench_capture PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_capture PRIVATE RETRACE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(bench_capture retrace retrace_content)
