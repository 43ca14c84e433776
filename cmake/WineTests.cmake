# Helpers that run the Windows test programs under Wine through scripts/rig.sh.

# Every COM server of the build (each DLL in bin that exports DllRegisterServer)
# is registered in the test prefix by the setup fixture "rig.register", which
# every Wine test requires.
function(vireska_register_fixture)
  add_test(NAME rig.register COMMAND ${VIRESKA_ROOT}/scripts/register-all.sh ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(rig.register PROPERTIES FIXTURES_SETUP rig TIMEOUT 300)
endfunction()

# A GoogleTest program run under Wine. Options: SERIAL (needs the display or the
# single-instance mutex to itself), TIMEOUT seconds.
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
  set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED rig TIMEOUT ${ARG_TIMEOUT}
                       ENVIRONMENT "VIRESKA_BIN=${CMAKE_BINARY_DIR}/bin;VIRESKA_ROOT=${VIRESKA_ROOT}")
  if(ARG_SERIAL)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK vireska_display)
  endif()
endfunction()

# A shell script test that drives the real Vireska.exe (or other programs)
# through the rig. It gets VIRESKA_BIN, VIRESKA_ROOT and VIRESKA_RIG.
function(vireska_script_test name script)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND bash ${script})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED rig TIMEOUT ${ARG_TIMEOUT}
                       RESOURCE_LOCK vireska_display
                       ENVIRONMENT "VIRESKA_BIN=${CMAKE_BINARY_DIR}/bin;VIRESKA_ROOT=${VIRESKA_ROOT};VIRESKA_RIG=${VIRESKA_RIG}")
endfunction()
