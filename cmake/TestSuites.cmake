# One CTest test per GoogleTest suite of a test program.
#
#   kesmir_add_test_suites(<target>)
#
# After each build of the program its suites are listed (--gtest_list_tests)
# and each becomes the test "<suite>" that runs the program with
# --gtest_filter=<suite>.*, in the program's build folder. A test program
# pays its start-up (loading, relocation, test registration) once per
# process: one process per suite instead of one per test keeps the test
# command quick as the tests grow, and the tests of a suite still report one
# by one in the output (ctest --output-on-failure names each failing test).
# The tests run with a larger heap pad of the C library's allocator
# (MALLOC_TOP_PAD_): tests that make and drop many worlds, clients and
# messages otherwise grow and trim the heap thousands of times, and each of
# those system calls is dear on a virtual machine.
# A single test runs with the program's own filter, e.g.
#   build/Object/object_tests --gtest_filter=Switches.RefusedUses
#
# Every test has a time limit, so that a test that waits for ever fails
# instead of holding the test command: KESMIR_TEST_TIMEOUT seconds unless its
# folder sets a longer one for it by name (set_tests_properties ... TIMEOUT
# after add_test). Tests added with add_test(NAME ...) get it from the
# add_test below; the suites written here carry it too.
#
# The same file is the build-time script (cmake -P) that writes the tests.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
  endif()
  # Suite lines end with a dot ("Suite." or "Prefix/Suite."), perhaps with a
  # comment after them; test lines are indented. Comments may hold brackets
  # and semicolons, which CMake lists do not survive: they go first.
  string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # A suite none of whose tests passed or failed, all skipped (a test that
  # needs root run by another user), shows as skipped, not as passed: its
  # output ends with GoogleTest's list of skipped tests after "0 tests"
  # passed, where a failure would list the failed tests after them.
  string(CONCAT all_skipped
         "\\[  PASSED  \\] 0 tests\\.\n"
         "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n"
         "(\\[  SKIPPED \\] [^\n]*\n)+"
         "(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")
  set(content "")
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(APPEND content
             "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY "
             "[==[${TEST_WORKING_DIR}]==] ENVIRONMENT MALLOC_TOP_PAD_=67108864 "
             "TIMEOUT ${TEST_TIMEOUT} SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==])\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite")
  endif()
  file(WRITE "${CTEST_FILE}" "${content}")
  return()
endif()

set(KESMIR_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(KESMIR_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may take unless it names a longer limit")

# add_test(NAME <name> ...) with the default time limit.
# Each argument is handed on as written (a shell command may hold ";").
# The programs of the project that the test runs or hands to its command (a
# target named as the command, each $<TARGET_FILE:...> of its arguments) are
# its required files: where one is not built (a build of some targets only),
# ctest does not run the test, names the missing file, and counts the test
# as failed ("Not Run"), rather than letting the test fail for another
# reason further on.
function(add_test)
  set(code "_add_test(")
  set(programs "")
  set(command_next FALSE)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 0 ${last})
    set(arg "${ARGV${i}}")
    string(APPEND code " [==[${arg}]==]")
    if(command_next AND TARGET "${arg}")
      list(APPEND programs "$<TARGET_FILE:${arg}>")
    endif()
    set(command_next FALSE)
    if(arg STREQUAL "COMMAND")
      set(command_next TRUE)
    endif()
    string(REGEX MATCHALL "\\$<TARGET_FILE:[^>]+>" named "${arg}")
    list(APPEND programs ${named})
  endforeach()
  cmake_language(EVAL CODE "${code})")
  if(ARGV0 STREQUAL "NAME")
    set_tests_properties(${ARGV1} PROPERTIES TIMEOUT ${KESMIR_TEST_TIMEOUT})
    if(programs)
      list(REMOVE_DUPLICATES programs)
      set_tests_properties(${ARGV1} PROPERTIES REQUIRED_FILES "${programs}")
    endif()
  endif()
endfunction()

function(kesmir_add_test_suites target)
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  # Written again whenever the program (or this file) is newer.
  add_custom_command(
    OUTPUT "${ctest_file}"
    COMMAND "${CMAKE_COMMAND}" "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            "-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}" "-DCTEST_FILE=${ctest_file}"
            "-DTEST_TIMEOUT=${KESMIR_TEST_TIMEOUT}"
            -P "${KESMIR_TEST_SUITES_SCRIPT}"
    DEPENDS ${target} "${KESMIR_TEST_SUITES_SCRIPT}"
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)
  add_custom_target(${target}_suites ALL DEPENDS "${ctest_file}")
  # Before the first build the program has no tests yet: ctest says so.
  file(WRITE "${include_file}"
       "if(EXISTS [==[${ctest_file}]==])\n"
       "  include([==[${ctest_file}]==])\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
