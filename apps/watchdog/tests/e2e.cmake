# End-to-end tests of watchdog.exe under Wine: the real supervisor with a stand-in main program.
# The tests share the logon session's supervisor mutex, so they hold one lock and run one at a time.
add_executable(standin tests/standin.cpp)
target_link_libraries(standin PRIVATE vantrel_options)
target_link_options(standin PRIVATE -mwindows -municode)

add_executable(watchdog_e2e tests/e2e_test.cpp)
target_link_libraries(watchdog_e2e PRIVATE GTest::gtest GTest::gtest_main vantrel_options psapi)
add_dependencies(watchdog_e2e watchdog standin)

set(_e2e_cases
    KilledProgramIsRestartedAndAnOrderlyQuitEndsTheSupervisor
    ThreeCrashesInARowAreSlowedDown
    SecondSupervisorEndsAtOnce
    StaleMarkerDoesNotHideAKill
    PortableProgramsMarkerIsFound
    LargeLogIsRotatedAndAMissingProgramEndsTheSupervisor
    ProgramRunningUnderAnotherFileNameIsWatchedNotStartedAgain)
foreach(case ${_e2e_cases})
  add_test(NAME watchdog_e2e.${case} COMMAND watchdog_e2e --gtest_filter=WatchdogE2E.${case})
  set_tests_properties(watchdog_e2e.${case} PROPERTIES RESOURCE_LOCK vantrel_supervisor_mutex)
  vantrel_wine_test_timeout(watchdog_e2e.${case} 180)
endforeach()

# Wine starts its desktop process the first time a program makes a window, and that process lives on
# with the Unix output of whoever started it: started inside a test, it would hold that test's output
# pipe open and the test would never end. So it is started here first, with its output discarded, by
# the stand-in told to quit at once (its marker goes to a folder of its own).
set(_desktop_dir ${CMAKE_CURRENT_BINARY_DIR}/wine-desktop)
add_test(NAME wine_desktop
         COMMAND sh -c "mkdir -p '${_desktop_dir}' && echo 'quit 0' >'${_desktop_dir}/mode.txt' && STANDIN_CONTROL_DIR=\"$(wine winepath -w '${_desktop_dir}')\" LOCALAPPDATA=\"$(wine winepath -w '${_desktop_dir}')\" wine '$<TARGET_FILE:standin>' </dev/null >/dev/null 2>&1; exit 0")
set_tests_properties(wine_desktop PROPERTIES FIXTURES_SETUP wine_desktop TIMEOUT 60)
foreach(case ${_e2e_cases})
  set_tests_properties(watchdog_e2e.${case} PROPERTIES FIXTURES_REQUIRED wine_desktop)
endforeach()
