# The window's presentation: the frame log's figures (used by bench/window-cost.sh) and how late
# the retrace wait wakes, and the software window's enlargement of a frame.
add_executable(frame_log_stats ${CMAKE_CURRENT_LIST_DIR}/frame_log_stats.cpp)
target_link_libraries(frame_log_stats PRIVATE retrace_window_parts)
retrace_bench(retrace_wait ${CMAKE_CURRENT_LIST_DIR}/retrace_wait_bench.cpp)
target_link_libraries(bench_retrace_wait PRIVATE retrace_window_parts)
retrace_bench(scaling ${CMAKE_CURRENT_LIST_DIR}/scaling_bench.cpp)
target_link_libraries(bench_scaling PRIVATE retrace_window_parts)
