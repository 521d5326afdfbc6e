# The trace's CRC-32 over a frame's bytes against zlib's.
retrace_bench(trace ${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp)
target_link_libraries(bench_trace PRIVATE retrace_machine ZLIB::ZLIB)
