# Run by CTest before the tests: lists a GoogleTest program's test suites and adds one CTest test per suite,
# which runs that suite's tests in one process. A test program's start (loading and mapping a large
# sanitizer build) costs about as much as a typical test, so one process per suite rather than per test
# saves most of it.
#
# Inputs: QV_TEST_PROGRAM, QV_TEST_LABELS (a list; the first names the tests: "label:Suite"),
# QV_TEST_FIXTURES (optional).
execute_process(COMMAND "${QV_TEST_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listing_result
                TIMEOUT 60)
get_filename_component(program_name "${QV_TEST_PROGRAM}" NAME)
if(NOT listing_result EQUAL 0)
  # A program that cannot list its tests still shows up, as a failing test with its output.
  add_test("${program_name}_NOT_LISTED" "${QV_TEST_PROGRAM}" --gtest_list_tests)
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(count 0)
set(suites "")
macro(flush_suite)
  if(NOT suite STREQUAL "" AND count GREATER 0)
    list(APPEND suites "${suite}")
    set("tests_in_${suite}" ${count})
  endif()
endmacro()
foreach(line IN LISTS lines)
  # Typed and parameterised tests carry a comment after '#'.
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR count "${count} + 1")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(count 0)
  endif()
endforeach()
flush_suite()

list(GET QV_TEST_LABELS 0 prefix)
list(FIND QV_TEST_LABELS "x11" x11_label)
foreach(suite IN LISTS suites)
  # Five minutes a test, ten on the X server: the X tests' own waits stretch with the machine's load, the
  # real program under the sanitizers takes a minute to start on a busy machine, and the crash-safety test's
  # synchronous writes wait for a busy disk. At most a quarter of an hour a suite, half an hour on the X
  # server.
  if(x11_label GREATER_EQUAL 0)
    math(EXPR timeout "600 * ${tests_in_${suite}}")
    set(cap 1800)
  else()
    math(EXPR timeout "300 * ${tests_in_${suite}}")
    set(cap 900)
  endif()
  if(timeout GREATER cap)
    set(timeout ${cap})
  endif()
  set(name "${prefix}:${suite}")
  add_test("${name}" "${QV_TEST_PROGRAM}" "--gtest_filter=${suite}.*")
  # CTest runs twice as many slots as there are cores. An X suite spends most of its time waiting for its
  # private server and window manager, so it takes one slot; any other suite keeps a core to itself.
  if(x11_label GREATER_EQUAL 0)
    set(processors 1)
  else()
    set(processors 2)
  endif()
  set_tests_properties("${name}" PROPERTIES LABELS "${QV_TEST_LABELS}" TIMEOUT ${timeout} PROCESSORS ${processors})
  if(QV_TEST_FIXTURES)
    set_tests_properties("${name}" PROPERTIES FIXTURES_REQUIRED "${QV_TEST_FIXTURES}")
  endif()
endforeach()
