# qv_library(name DIRS dir... LINKS target...)
# A static library of every .cpp directly inside the given folders (sub-folders that are libraries of
# their own are not included); an interface library while the folders hold headers only.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# qv_test_program(target)
# Settings every test program shares. CTest starts a test program once per test, so its start-up cost
# counts hundreds of times: linked as a position-dependent executable it needs no run-time relocation
# (an ASan+UBSan test program carries millions of relative relocations, about half a second per start).
# ThreadSanitizer keeps the default position-independent executable it expects.
function(qv_test_program target)
  if(NOT QV_SANITIZE MATCHES "thread")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# qv_test_folder(folder LINKS target... [LABELS label...])
# One GoogleTest program per test folder; every TEST becomes its own CTest test.
function(qv_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LINKS;LABELS" ${ARGN})
  if(QV_TEST_DIRS AND NOT folder IN_LIST QV_TEST_DIRS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" stem "${folder}")
  set(exe "quorvane_${stem}_tests")
  add_executable(${exe} ${sources})
  target_include_directories(${exe} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(${exe} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  qv_test_program(${exe})
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${folder};${ARG_LABELS}" TIMEOUT 120)
endfunction()
