# Where the updater looks for releases, the key that must have signed them and how long after start the
# first automatic check comes (cache variables VANTREL_UPDATE_FEED, VANTREL_UPDATE_PUBLIC_KEY,
# VANTREL_UPDATE_FIRST_CHECK_SECONDS; src/update writes them into the program), and whether this
# build is a test build in that respect (VANTREL_UPDATE_TEST_BUILD).
#
# The Windows build with tests points the feed at a local server (apps/vantrel/tests/e2e_update.sh) and
# trusts a throwaway key whose private half is in src/update/tests/throwaway-signing.key; every
# other build defaults to the project's feed and release key. A program that trusts the throwaway key,
# or reads a feed that is not https, installs whatever anyone cares to sign or serve: such a build is
# refused without tests, and with tests its zip and installer are named as test builds
# (packaging/CMakeLists.txt), which scripts/package never takes.
set(VANTREL_UPDATE_THROWAWAY_KEY "97gaScxU2Fxsf1Zlkx/iP3pJYTVoWPafUKWp+N4t+Ow=")
set(VANTREL_UPDATE_RELEASE_KEY "78XoLL+Vr03f/dat8bWiWw8Ab5E4rzsZgEy/Cnw3zTA=")
if(VANTREL_TESTS AND WIN32)
  set(_feed "http://127.0.0.1:47631/update-windows-amd64.json")
  set(_key "${VANTREL_UPDATE_THROWAWAY_KEY}")
  set(_first 5)
else()
  set(_feed "https://releases.vantrel.app/latest/download/update-windows-amd64.json")
  set(_key "${VANTREL_UPDATE_RELEASE_KEY}")
  set(_first 60)
endif()
set(VANTREL_UPDATE_FEED "${_feed}" CACHE STRING "Address of the update manifest")
set(VANTREL_UPDATE_PUBLIC_KEY "${_key}" CACHE STRING "Base64 Ed25519 public key (32 bytes) that signs updates")
set(VANTREL_UPDATE_FIRST_CHECK_SECONDS "${_first}" CACHE STRING "Seconds from start to the first automatic update check")
string(LENGTH "${VANTREL_UPDATE_PUBLIC_KEY}" _key_len)
if(NOT _key_len EQUAL 44)
  message(FATAL_ERROR "VANTREL_UPDATE_PUBLIC_KEY must be 44 Base64 characters")
endif()
if(NOT VANTREL_UPDATE_FIRST_CHECK_SECONDS MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VANTREL_UPDATE_FIRST_CHECK_SECONDS must be a whole number")
endif()

set(VANTREL_UPDATE_TEST_BUILD OFF)
if(VANTREL_UPDATE_PUBLIC_KEY STREQUAL VANTREL_UPDATE_THROWAWAY_KEY OR NOT VANTREL_UPDATE_FEED MATCHES "^https://")
  set(VANTREL_UPDATE_TEST_BUILD ON)
endif()
# Cache values outlive a change of VANTREL_TESTS: a build reconfigured without tests keeps the test
# build's key and feed unless they are set anew.
if(VANTREL_UPDATE_TEST_BUILD AND NOT VANTREL_TESTS)
  message(FATAL_ERROR
    "This build would trust the throwaway update key or a feed that is not https "
    "(VANTREL_UPDATE_PUBLIC_KEY=${VANTREL_UPDATE_PUBLIC_KEY}, VANTREL_UPDATE_FEED=${VANTREL_UPDATE_FEED}). "
    "A build without tests is a release build: set the release key and the https feed, or start from a fresh "
    "build folder.")
endif()
