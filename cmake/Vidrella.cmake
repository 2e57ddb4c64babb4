# Helpers shared by every module's CMakeLists.txt.

# vidrella_library(name SOURCES ... LIBS ...): a static library of shared code.
function(vidrella_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_INCLUDES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vidrella_shared(name OUTPUT file DEST dir SOURCES ... LIBS ...): a loadable library
# placed into the program folder under DEST (relative to the stage) as OUTPUT.
function(vidrella_shared name)
  cmake_parse_arguments(A "" "OUTPUT;DEST" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    PREFIX "" SUFFIX "")
  if(NOT A_OUTPUT)
    set(A_OUTPUT ${name}.so)
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${VIDRELLA_STAGE}/${A_DEST})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# vidrella_program(name OUTPUT file DEST dir SOURCES ... LIBS ...): a program in the program folder.
function(vidrella_program name)
  cmake_parse_arguments(A "" "OUTPUT;DEST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT A_OUTPUT)
    set(A_OUTPUT ${name})
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT}
    RUNTIME_OUTPUT_DIRECTORY ${VIDRELLA_STAGE}/${A_DEST})
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# vidrella_test(name LABEL unit|process|gui SOURCES ... LIBS ... [DEPENDS targets...]):
# a GoogleTest program. Tests find the program folder through VIDRELLA_STAGE_DIR and the
# fixtures through VIDRELLA_FIXTURES_DIR. "gui" tests run on the test display started by
# scripts/test; the others run without a display.
# intercept_tls_get_addr=0: the compiler's sanitizer runtime can take a heap block for an old
# glibc's TLS header and crash its leak tracer at exit, now and then, with no leak found.
# Every test runs under tests/support/test_reaper.cpp, which fails a test that leaves a
# process running and ends that process.
set(VIDRELLA_TEST_REAPER $<TARGET_FILE:vidrella_test_reaper>)
set(VIDRELLA_TEST_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

set(VIDRELLA_TEST_TIMEOUT_SCALE 3 CACHE STRING "Factor on every test's time-out")
# A time-out only ends a test that hangs: it is set for a machine several times slower.
function(vidrella_timeout out seconds)
  math(EXPR scaled "${seconds} * ${VIDRELLA_TEST_TIMEOUT_SCALE}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

function(vidrella_test name)
  # ON_DISPLAY: a test of another label that still needs X (a channel between processes)
  # gets a display of its own, as every gui test does.
  cmake_parse_arguments(A "ON_DISPLAY" "LABEL;TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VIDRELLA_STAGE_DIR="${VIDRELLA_STAGE}"
    VIDRELLA_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VIDRELLA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VIDRELLA_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  add_dependencies(${name} vidrella_test_reaper)
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  vidrella_timeout(A_TIMEOUT ${A_TIMEOUT})
  if(A_LABEL STREQUAL "gui" OR A_ON_DISPLAY)
    add_test(NAME ${name} COMMAND ${VIDRELLA_TEST_REAPER} ${CMAKE_SOURCE_DIR}/tests/support/on-test-display $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${VIDRELLA_TEST_REAPER} ${CMAKE_SOURCE_DIR}/tests/support/without-display $<TARGET_FILE:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "${VIDRELLA_TEST_ENVIRONMENT}")
  # A test on a display keeps an X server busy beside the program's own processes (the video
  # manager among them at idle priority, which a full machine starves): ctest counts it as two.
  if(A_LABEL STREQUAL "gui" OR A_ON_DISPLAY)
    set_tests_properties(${name} PROPERTIES PROCESSORS 2)
  endif()
endfunction()

# vidrella_targets_present(out names...): those of `names` this build has. A program test depends
# on whatever the program loads at start, of the parts the build was configured with.
function(vidrella_targets_present out)
  set(found)
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND found ${t})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
