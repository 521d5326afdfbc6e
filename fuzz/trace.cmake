# The replay's trace reader over arbitrary text.
retrace_fuzz(NAME trace TARGET ${CMAKE_CURRENT_LIST_DIR}/trace_fuzz.cpp SEEDS ${CMAKE_CURRENT_LIST_DIR}/trace_seeds.cpp
             LIBS retrace_player)
