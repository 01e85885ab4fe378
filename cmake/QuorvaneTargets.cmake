# qv_unity(target)
# With QV_UNITY_BUILD, a target's sources compile sixteen to a translation unit: the headers every file includes
# (GoogleTest, the standard library, shared templates) are parsed and instrumented once per batch.
function(qv_unity target)
  if(QV_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # Anonymous-namespace types of a batch's other files are not the main file's: GCC warns on their users.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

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
    qv_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# qv_test_program(target)
# Settings every test program shares. CTest starts a test program once per suite, so its start-up cost
# counts hundreds of times: linked as a position-dependent executable it needs no run-time relocation
# (an ASan+UBSan test program carries millions of relative relocations, about half a second per start).
# ThreadSanitizer keeps the default position-independent executable it expects.
function(qv_test_program target)
  if(NOT QV_SANITIZE MATCHES "thread")
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# qv_test_suites(target LABELS label... [FIXTURES fixture...])
# One CTest test per GoogleTest suite of the program, listed when CTest runs (cmake/AddTestSuites.cmake).
function(qv_test_suites target)
  cmake_parse_arguments(ARG "" "" "LABELS;FIXTURES" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
       "set(QV_TEST_PROGRAM \"$<TARGET_FILE:${target}>\")
set(QV_TEST_LABELS \"${ARG_LABELS}\")
set(QV_TEST_FIXTURES \"${ARG_FIXTURES}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# qv_test_folder(folder LINKS target... [LABELS label...])
# One GoogleTest program per test folder, one CTest test per suite.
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
  qv_unity(${exe})
  qv_test_suites(${exe} LABELS ${folder} ${ARG_LABELS})
endfunction()
