# Shared build settings: warnings, sanitizers, third-party headers, GoogleTest and the test helpers.

set(VANTREL_WINDOWS_DEFINES UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)

add_library(vantrel_options INTERFACE)
target_compile_options(vantrel_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(WIN32)
  target_compile_definitions(vantrel_options INTERFACE ${VANTREL_WINDOWS_DEFINES})
  # Sections start on page boundaries in the file too, so that Wine maps an executable's code from the
  # file instead of reading it into private memory (the linker's default of 512-byte file alignment
  # costs every running program of ours its whole image in private memory under Wine).
  target_link_options(vantrel_options INTERFACE -static -static-libgcc -static-libstdc++
                      -Wl,--file-alignment,4096)
elseif(VANTREL_SANITIZE STREQUAL "address")
  target_compile_options(vantrel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(vantrel_options INTERFACE -fsanitize=address,undefined)
elseif(VANTREL_SANITIZE STREQUAL "fuzzer")
  # Coverage for libFuzzer in every library; only the fuzz targets link the fuzzer's own main.
  target_compile_options(vantrel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vantrel_options INTERFACE -fsanitize=address,undefined)
elseif(VANTREL_SANITIZE STREQUAL "thread")
  target_compile_options(vantrel_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vantrel_options INTERFACE -fsanitize=thread)
endif()
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(vantrel_options INTERFACE Threads::Threads)
endif()

# Header-only libraries. The cross compiler must never see /usr/include (it would shadow the MinGW C
# headers), so both builds read them from a generated folder that holds only these libraries.
set(VANTREL_THIRDPARTY_INCLUDE ${CMAKE_BINARY_DIR}/thirdparty-include)
foreach(lib nlohmann stb)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/setup-deps")
  endif()
  file(COPY /usr/include/${lib} DESTINATION ${VANTREL_THIRDPARTY_INCLUDE})
endforeach()
add_library(vantrel_thirdparty INTERFACE)
target_include_directories(vantrel_thirdparty SYSTEM INTERFACE ${VANTREL_THIRDPARTY_INCLUDE})

# Build identity: the project version goes into the Windows version resource; the commit and the UTC
# build date into the identity line.
find_package(Git QUIET)
set(VANTREL_COMMIT "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND _commit)
    set(VANTREL_COMMIT ${_commit})
  endif()
endif()
string(TIMESTAMP VANTREL_BUILD_DATE "%Y-%m-%d" UTC)

# GoogleTest: Debian's build natively, built from its sources with the cross compiler for Windows.
if(VANTREL_TESTS)
  enable_testing()
  if(WIN32)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t gtest gtest_main gmock gmock_main)
      target_compile_options(${t} PRIVATE -w)
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# vantrel_add_tests(<name> SOURCES ... LIBS ... [WINDOWS])
# Natively every call makes one test executable. Starting a process under Wine costs a second or more,
# so on Windows the sources of every call marked WINDOWS are gathered into one executable instead.
function(vantrel_add_tests name)
  cmake_parse_arguments(T "WINDOWS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VANTREL_TESTS)
    return()
  endif()
  if(WIN32)
    if(T_WINDOWS)
      foreach(src ${T_SOURCES})
        if(NOT IS_ABSOLUTE ${src})
          set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        endif()
        set_property(GLOBAL APPEND PROPERTY VANTREL_WIN_TEST_SOURCES ${src})
      endforeach()
      set_property(GLOBAL APPEND PROPERTY VANTREL_WIN_TEST_LIBS ${T_LIBS})
    endif()
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main vantrel_options)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "VANTREL_TESTDATA=${CMAKE_SOURCE_DIR}/testdata")
endfunction()

function(vantrel_finish_tests)
  if(NOT VANTREL_TESTS OR NOT WIN32)
    return()
  endif()
  get_property(srcs GLOBAL PROPERTY VANTREL_WIN_TEST_SOURCES)
  get_property(libs GLOBAL PROPERTY VANTREL_WIN_TEST_LIBS)
  if(NOT srcs)
    return()
  endif()
  list(REMOVE_DUPLICATES libs)
  add_executable(win_tests ${srcs})
  target_link_libraries(win_tests PRIVATE ${libs} GTest::gtest GTest::gtest_main vantrel_options)
  add_test(NAME win_tests COMMAND win_tests)
  vantrel_wine_test_timeout(win_tests 900)
endfunction()

# vantrel_wine_test_timeout(<test> <seconds>)
# CTest's timeout of a test run by scripts/wine-exec, and the script's own deadline a little before it:
# the script then ends what the test started and shows its output, where CTest's kill would not.
function(vantrel_wine_test_timeout test seconds)
  math(EXPR deadline "${seconds} - 15")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "VANTREL_TEST_DEADLINE=${deadline}")
endfunction()
