# The tests every benchmark program (Google Benchmark, engine/BenchMain.h)
# has:
#   <program>_once                   its cases once at their smallest size,
#                                    untimed, with a temporary folder of its
#                                    own that it must leave empty
#   <program>_refuses_unknown_flags  a flag or an argument it does not know,
#                                    or a value Google Benchmark does not
#                                    take, ends it with the usage and status
#                                    2 before anything runs
#
#   kesmir_add_bench_tests(<target>)
set(KESMIR_BENCH_REFUSES_UNKNOWN ${CMAKE_CURRENT_LIST_DIR}/tests/bench_refuses_unknown_flags.sh)

function(kesmir_add_bench_tests target)
  add_test(NAME ${target}_once
    COMMAND bash ${KESMIR_NO_TEMP_LEFTOVERS} $<TARGET_FILE:${target}> --once)
  add_test(NAME ${target}_refuses_unknown_flags
    COMMAND bash ${KESMIR_BENCH_REFUSES_UNKNOWN} $<TARGET_FILE:${target}>)
endfunction()
