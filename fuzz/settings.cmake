# The settings file reader over arbitrary text.
retrace_fuzz(NAME settings TARGET ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp
             SEEDS ${CMAKE_CURRENT_LIST_DIR}/settings_seeds.cpp LIBS retrace_demo)
