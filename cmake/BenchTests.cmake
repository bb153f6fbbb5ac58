# The tests every benchmark program (Google Benchmark, engine/BenchMain.h)
# has:
#   <program>_once                    its cases once at their smallest size,
#                                     untimed, with a temporary folder of
#                                     its own that it must leave empty
#   <program>_refuses_unknown_flags   a flag or an argument it does not
#                                     know, or a value Google Benchmark does
#                                     not take, ends it with the usage and
#                                     status 2 before anything runs
#   <program>_fails_unwritten_output  results that cannot be written to
#                                     standard output (a full device, a
#                                     closed descriptor) fail the run, said
#                                     on standard error
#   <program>_fails_unwritten_files   (a program that writes files) a file
#                                     that cannot be written fails the run,
#                                     said on standard error: run under each
#                                     file-size limit given (KiB), which
#                                     fails a write as a full disk does
#
#   kesmir_add_bench_tests(<target> [FILE_LIMITS <KiB>...])
set(KESMIR_BENCH_REFUSES_UNKNOWN ${CMAKE_CURRENT_LIST_DIR}/tests/bench_refuses_unknown_flags.sh)
set(KESMIR_BENCH_UNWRITTEN_OUTPUT ${CMAKE_CURRENT_LIST_DIR}/tests/bench_unwritten_output.sh)
set(KESMIR_BENCH_UNWRITTEN_FILES ${CMAKE_CURRENT_LIST_DIR}/tests/bench_unwritten_files.sh)

function(kesmir_add_bench_tests target)
  cmake_parse_arguments(BENCH "" "" "FILE_LIMITS" ${ARGN})
  add_test(NAME ${target}_once
    COMMAND bash ${KESMIR_NO_TEMP_LEFTOVERS} $<TARGET_FILE:${target}> --once)
  add_test(NAME ${target}_refuses_unknown_flags
    COMMAND bash ${KESMIR_BENCH_REFUSES_UNKNOWN} $<TARGET_FILE:${target}>)
  add_test(NAME ${target}_fails_unwritten_output
    COMMAND bash ${KESMIR_BENCH_UNWRITTEN_OUTPUT} $<TARGET_FILE:${target}>)
  set_tests_properties(${target}_fails_unwritten_output PROPERTIES SKIP_RETURN_CODE 77)
  if(NOT "${BENCH_FILE_LIMITS}" STREQUAL "")
    add_test(NAME ${target}_fails_unwritten_files
      COMMAND bash ${KESMIR_BENCH_UNWRITTEN_FILES} $<TARGET_FILE:${target}> ${BENCH_FILE_LIMITS})
  endif()
endfunction()

# The check of unwritten files takes only status 1 as the failure it expects.
add_test(NAME bench.UnwrittenFilesTakeOnlyStatusOne
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tests/bench_unwritten_files_statuses.sh)
