# Helpers that run the Windows test programs under Wine through scripts/rig.sh.

# Every COM server of the build (each DLL in bin that exports DllRegisterServer)
# is registered in the test prefix by the setup fixture "rig.register", which
# every Wine test requires; the fixture then copies the prefix into the rig's
# slots (scripts/rig.sh slots).
#
# Every Wine test runs in a slot of its own: its own display, prefix copy,
# wineserver, registry and single-instance mutex, so tests that drive the
# program run side by side. CTest hands the slots out as the resource "slot"
# (scripts/test.sh writes the resource file, one slot per job); without that
# file the rig itself holds the first free slot for the test (VIRESKA_TAKE_SLOT).
function(vireska_register_fixture)
  add_test(NAME rig.register COMMAND bash -c "\"$0\"/scripts/register-all.sh \"$1\" && \"$0\"/scripts/rig.sh slots"
                                     ${VIRESKA_ROOT} ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(rig.register PROPERTIES FIXTURES_SETUP rig TIMEOUT 300)
endfunction()

# What every test under the rig shares: the fixture and a slot.
function(vireska_rig_test name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED rig RESOURCE_GROUPS "slot:1")
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "VIRESKA_TAKE_SLOT=1")
endfunction()

# A test still running at nine tenths of its time limit gets the backtraces of
# its slot's programs printed (VIRESKA_HANG_REPORT, scripts/rig.sh run).

# A GoogleTest program run under Wine. Options: TIMEOUT seconds; SERIAL is
# accepted from the time the program tests shared one display and means
# nothing more now (each test has a slot to itself).
function(vireska_wine_gtest target)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  target_link_libraries(${target} PRIVATE gtest gtest_main)
  # Its own working directory in the build: what a test leaves there (the
  # settings record saves itself at process exit) stays out of the source tree.
  set(run_dir ${CMAKE_BINARY_DIR}/testrun/${target})
  file(MAKE_DIRECTORY ${run_dir})
  add_test(NAME ${target} COMMAND ${VIRESKA_RIG} run $<TARGET_FILE:${target}> WORKING_DIRECTORY ${run_dir})
  math(EXPR report "${ARG_TIMEOUT} * 9 / 10")
  set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "VIRESKA_BIN=${CMAKE_BINARY_DIR}/bin;VIRESKA_ROOT=${VIRESKA_ROOT};VIRESKA_HANG_REPORT=${report}")
  vireska_rig_test(${target})
endfunction()

# A shell script test that drives the real Vireska.exe (or other programs)
# through the rig. It gets VIRESKA_BIN, VIRESKA_ROOT and VIRESKA_RIG.
function(vireska_script_test name script)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${VIRESKA_RIG} exec bash ${script})
  math(EXPR report "${ARG_TIMEOUT} * 9 / 10")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "VIRESKA_BIN=${CMAKE_BINARY_DIR}/bin;VIRESKA_ROOT=${VIRESKA_ROOT};VIRESKA_RIG=${VIRESKA_RIG};VIRESKA_HANG_REPORT=${report}")
  vireska_rig_test(${name})
endfunction()
