# retrace_fuzz(NAME name TARGET source.cpp SEEDS seeds.cpp LIBS libs...)
#  - seeds.cpp is a program that writes the seed corpus into the folder given as its argument;
#    the build runs it into fuzz-corpus/NAME.
#  - fuzz_replay_NAME runs LLVMFuzzerTestOneInput of source.cpp over that corpus (a ctest, any
#    compiler).
#  - fuzz_NAME is the libFuzzer executable, built when the compiler is clang.
function(retrace_fuzz)
  cmake_parse_arguments(F "" "NAME;TARGET;SEEDS" "LIBS" ${ARGN})
  set(corpus ${PROJECT_BINARY_DIR}/fuzz-corpus/${F_NAME})
  add_executable(fuzz_seeds_${F_NAME} ${F_SEEDS})
  target_link_libraries(fuzz_seeds_${F_NAME} PRIVATE ${F_LIBS})
  add_custom_command(OUTPUT ${corpus}/.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus}
    COMMAND fuzz_seeds_${F_NAME} ${corpus}
    COMMAND ${CMAKE_COMMAND} -E touch ${corpus}/.stamp
    DEPENDS fuzz_seeds_${F_NAME})
  add_custom_target(fuzz_corpus_${F_NAME} ALL DEPENDS ${corpus}/.stamp)

  add_executable(fuzz_replay_${F_NAME} ${F_TARGET} ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  target_link_libraries(fuzz_replay_${F_NAME} PRIVATE ${F_LIBS})
  add_dependencies(fuzz_replay_${F_NAME} fuzz_corpus_${F_NAME})
  add_test(NAME fuzz_replay_${F_NAME} COMMAND fuzz_replay_${F_NAME} ${corpus})

  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(fuzz_${F_NAME} ${F_TARGET})
    target_compile_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
  endif()
endfunction()
