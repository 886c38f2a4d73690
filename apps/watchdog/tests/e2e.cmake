# End-to-end tests of watchdog.exe under Wine: the real supervisor with a stand-in main program.
# The tests share the logon session's supervisor mutex, so they hold one lock and run one at a time.
add_executable(standin tests/standin.cpp)
target_link_libraries(standin PRIVATE vantrel_options)
target_link_options(standin PRIVATE -mwindows -municode)

add_executable(watchdog_e2e tests/e2e_test.cpp)
target_link_libraries(watchdog_e2e PRIVATE GTest::gtest GTest::gtest_main vantrel_options psapi)
add_dependencies(watchdog_e2e watchdog standin)

foreach(case
    KilledProgramIsRestartedAndAnOrderlyQuitEndsTheSupervisor
    ThreeCrashesInARowAreSlowedDown
    SecondSupervisorEndsAtOnce
    StaleMarkerDoesNotHideAKill
    PortableProgramsMarkerIsFound
    LargeLogIsRotatedAndAMissingProgramEndsTheSupervisor
    WatcherModeLogsTheProgramComingAndGoing)
  add_test(NAME watchdog_e2e.${case} COMMAND watchdog_e2e --gtest_filter=WatchdogE2E.${case})
  set_tests_properties(watchdog_e2e.${case} PROPERTIES RESOURCE_LOCK vantrel_supervisor_mutex TIMEOUT 180)
endforeach()
