# Shared compile settings for every target of the project.
add_library(packwart_options INTERFACE)
target_compile_features(packwart_options INTERFACE cxx_std_20)
target_compile_definitions(packwart_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER QT_NO_FOREACH
  PACKWART_VERSION_TEXT="${PROJECT_VERSION}")
target_compile_options(packwart_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(PACKWART_WERROR)
  target_compile_options(packwart_options INTERFACE -Werror)
endif()
target_include_directories(packwart_options INTERFACE ${CMAKE_SOURCE_DIR}/src)
if(PACKWART_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PACKWART_SANITIZE needs clang (the fuzz targets use libFuzzer)")
  endif()
  # Every fault stops the program, so that a test or a fuzz input fails instead of printing.
  # fuzzer-no-link gives libFuzzer the coverage of the core libraries.
  set(PACKWART_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  target_compile_options(packwart_options INTERFACE ${PACKWART_SANITIZER_FLAGS}
                         -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
  target_link_options(packwart_options INTERFACE ${PACKWART_SANITIZER_FLAGS})
  # The program itself is not built: tests that start it have nothing to start.
  set(PACKWART_BINARY_PATH "")
else()
  set(PACKWART_BINARY_PATH "$<TARGET_FILE_DIR:packwart>/packwart")
endif()

# packwart_module(<layer> <name> DEPS <targets...>)
# Builds the static library <layer>_<name> from every source in the calling folder. Each
# subsystem is its own library, so that a test links only what it needs.
function(packwart_module layer name)
  cmake_parse_arguments(PM "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${layer}_${name} STATIC ${sources})
  target_link_libraries(${layer}_${name} PUBLIC packwart_options ${PM_DEPS})
endfunction()

# Tests that use more than about 5 s of CPU time (user and system, the programs they start
# included; measured, not wall time, which a busy machine stretches): they get the CTest label
# "slow", so that "ctest -LE slow" leaves them out while working. Every full run (scripts/test,
# CI) still runs them.
set(PACKWART_SLOW_TESTS
  tst_zipwriter_large # archives past 4 GiB
  tst_zipwriter       # cancels inside a large file, many archives checked by the peer tools
  tst_zipwriter_blocks # files above the whole-file limit, each checked by the peer tools
  tst_zipreader       # archives made by the peer tools, hostile archives
  tst_archiverun      # whole runs over large sources
  tst_zipstreamwriter # every kind of entry, raw copies and generated archives checked by the peer tools
  tst_zipstreamwriter_large # zip64 archives of many entries and past 4 GiB, checked by the peer tools
  tst_archivecommand  # starts the program for every listing and restore, cancels restores by each signal
  tst_ziparchiv       # directories listed from archives the peer tools made, zip64 end records
  tst_contentspage)   # the contents page over archives of many entries, marking and sorting

# Core tests that start the program itself; the sanitizer build builds no program, so it leaves
# them out (the normal build runs them).
set(PACKWART_PROGRAM_TESTS tst_archivecommand tst_installation tst_localtimezone
    tst_runaftermath)

# packwart_add_tests(<layer>): one test executable per tests/<layer>/<subsystem>/tst_*.cpp,
# linked against <layer>_<subsystem> and the shared helpers of tests/common. Every test gets its own HOME and XDG folders, so that
# no test can touch the real user's settings or data.
function(packwart_add_tests layer)
  file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*/tst_*.cpp)
  foreach(src IN LISTS test_sources)
    get_filename_component(test_name ${src} NAME_WE)
    if(PACKWART_SANITIZE AND test_name IN_LIST PACKWART_PROGRAM_TESTS)
      continue()
    endif()
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(subsystem ${dir} NAME)
    file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*_helper.cpp ${dir}/*_helper.h)
    add_executable(${test_name} ${src} ${helpers})
    target_link_libraries(${test_name} PRIVATE ${layer}_${subsystem} test_common Qt6::Test)
    target_include_directories(${test_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${test_name} PRIVATE
      PACKWART_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      PACKWART_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PACKWART_BUILD_DIR="${CMAKE_BINARY_DIR}"
      PACKWART_BINARY="${PACKWART_BINARY_PATH}")
    set(home ${CMAKE_BINARY_DIR}/testhome/${test_name})
    set(labels ${layer})
    # A slow test writes and checks archives of several GiB with the peer tools; on a loaded
    # machine one test function can take longer than QtTest's default of five minutes.
    set(timeout 600)
    set(slow_env "")
    if(test_name IN_LIST PACKWART_SLOW_TESTS)
      list(APPEND labels slow)
      set(timeout 1800)
      set(slow_env "QTEST_FUNCTION_TIMEOUT=1500000;")
    endif()
    add_test(NAME ${test_name} COMMAND ${test_name})
    set_tests_properties(${test_name} PROPERTIES
      LABELS "${labels}"
      TIMEOUT ${timeout}
      ENVIRONMENT "${slow_env}QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_STATE_HOME=${home}/state;XDG_RUNTIME_DIR=${home}/run;LC_ALL=C.UTF-8;QT_ASSUME_STDERR_HAS_CONSOLE=1;PACKWART_NO_FILE_ASSOCIATION=1")
    file(MAKE_DIRECTORY ${home}/run)
  endforeach()
endfunction()
