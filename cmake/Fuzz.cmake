# Fuzz targets of the readers of outside input.
#
#   add_fuzz_target(<name> SOURCES <file>... [LIBS <target>...]
#                   [INCLUDES <dir>...] [DEFINITIONS <def>...] [CORPUS <dir>])
#
# Each target is one source with the libFuzzer entry point
# LLVMFuzzerTestOneInput (plus any helper sources). It gives:
#   - fuzz_replay_<name>: built with the normal compiler and a small driver
#     main (cmake/FuzzReplayMain.cpp) that feeds every file of the corpus to
#     the entry point; the test "fuzz.<name>" replays the corpus, so an input
#     that once crashed stays fixed, and checks that the replay leaves
#     nothing in the temporary folder;
#   - fuzz_<name>: with KESMIR_FUZZ on (clang only), the libFuzzer program
#     built with AddressSanitizer and UndefinedBehaviorSanitizer, run by
#     scripts/fuzz.sh <name> <seconds>.
# The corpus defaults to the folder corpus/<name> beside the first source.
option(KESMIR_FUZZ "Build the libFuzzer programs of the fuzz targets (clang)" OFF)

if(KESMIR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESMIR_FUZZ needs clang (CXX=clang++)")
  endif()
  # Everything is instrumented for coverage and checked by the sanitizers;
  # only the fuzz programs link libFuzzer's main. Without the sanitizers a
  # target whose runs are long simulations (join_rules) runs several times
  # faster, for a campaign that searches rules rather than memory faults.
  option(KESMIR_FUZZ_SANITIZE "Check the fuzz build with AddressSanitizer and UBSan" ON)
  if(KESMIR_FUZZ_SANITIZE)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  else()
    add_compile_options(-fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
    add_link_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

set(KESMIR_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/FuzzReplayMain.cpp)
set(KESMIR_NO_TEMP_LEFTOVERS ${CMAKE_CURRENT_LIST_DIR}/tests/no_temp_leftovers.sh)

function(add_fuzz_target name)
  cmake_parse_arguments(FT "" "CORPUS" "SOURCES;LIBS;INCLUDES;DEFINITIONS" ${ARGN})
  if(NOT FT_SOURCES)
    message(FATAL_ERROR "add_fuzz_target(${name}): no SOURCES")
  endif()
  list(GET FT_SOURCES 0 first)
  get_filename_component(first_dir ${first} DIRECTORY)
  if(NOT IS_ABSOLUTE "${first_dir}")
    set(first_dir ${CMAKE_CURRENT_SOURCE_DIR}/${first_dir})
  endif()
  if(NOT FT_CORPUS)
    set(FT_CORPUS ${first_dir}/corpus/${name})
  endif()

  add_executable(fuzz_replay_${name} ${FT_SOURCES} ${KESMIR_FUZZ_REPLAY_MAIN})
  target_link_libraries(fuzz_replay_${name} PRIVATE ${FT_LIBS})
  target_include_directories(fuzz_replay_${name} PRIVATE ${FT_INCLUDES})
  target_compile_definitions(fuzz_replay_${name} PRIVATE ${FT_DEFINITIONS})
  # The replay leaves nothing in the temporary folder.
  add_test(NAME fuzz.${name}
           COMMAND bash ${KESMIR_NO_TEMP_LEFTOVERS} $<TARGET_FILE:fuzz_replay_${name}> ${FT_CORPUS})

  if(KESMIR_FUZZ)
    add_executable(fuzz_${name} ${FT_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${FT_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${FT_INCLUDES})
    target_compile_definitions(fuzz_${name} PRIVATE ${FT_DEFINITIONS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${name} PROPERTIES FUZZ_CORPUS ${FT_CORPUS})
    # scripts/fuzz.sh finds the corpus of a target here.
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${name} ${FT_CORPUS}\n")
  endif()
endfunction()

if(KESMIR_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "")
endif()
