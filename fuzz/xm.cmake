# The XM reader and the player's load-and-play path over arbitrary bytes.
retrace_fuzz(NAME xm TARGET ${CMAKE_CURRENT_LIST_DIR}/xm_fuzz.cpp SEEDS ${CMAKE_CURRENT_LIST_DIR}/xm_seeds.cpp
             LIBS retrace_player retrace_xmwriter)
