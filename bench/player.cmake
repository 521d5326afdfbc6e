# The A/V error of the real-time player over SDL's dummy and disk audio drivers.
retrace_bench(player ${CMAKE_CURRENT_LIST_DIR}/player_av.cpp)
target_link_libraries(bench_player PRIVATE retrace_player retrace_xmwriter)
# The probe recorder it shares with the player's tests.
target_include_directories(bench_player PRIVATE ${PROJECT_SOURCE_DIR}/tests)
