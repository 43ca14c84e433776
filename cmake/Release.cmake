# What makes the three shipped binaries (Vireska.exe, Lumaro.dll, TamselFilters.dll)
# Windows-ready: one version for them and the package (the file VERSION), a
# VERSIONINFO resource in each, Windows 7 as the lowest system in the PE header,
# and, in Release builds, no debug sections (the static runtime libraries bring
# theirs along otherwise).

file(STRINGS ${VIRESKA_ROOT}/VERSION VIRESKA_VERSION LIMIT_COUNT 1)
set_property(DIRECTORY ${VIRESKA_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VIRESKA_ROOT}/VERSION)
if(NOT VIRESKA_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must read MAJOR.MINOR.PATCH (for example 0.06.1), not '${VIRESKA_VERSION}'")
endif()
# The text keeps its leading zero ("0.06.1", as the menu's "Ver0.06"); the
# numeric form drops it (0,6,1,0).
math(EXPR VIRESKA_VERSION_MAJOR "${CMAKE_MATCH_1}")
math(EXPR VIRESKA_VERSION_MINOR "${CMAKE_MATCH_2}")
math(EXPR VIRESKA_VERSION_PATCH "${CMAKE_MATCH_3}")
set(VIRESKA_VERSION_COMMAS "${VIRESKA_VERSION_MAJOR},${VIRESKA_VERSION_MINOR},${VIRESKA_VERSION_PATCH},0")
# The years of the work, for LegalCopyright and the package's own licence text
# (package/LICENSE.txt says the same).
set(VIRESKA_COPYRIGHT "Copyright (C) 2026-2027 Vireska developers")
set(VIRESKA_VERSION_DOTS "${VIRESKA_VERSION_MAJOR}.${VIRESKA_VERSION_MINOR}.${VIRESKA_VERSION_PATCH}.0")

# vireska_release_binary(target DESCRIPTION text [MANIFEST file.in])
# Gives a shipped binary its version resource (and, for the program, its
# application manifest, configured with the version) and its link options.
function(vireska_release_binary target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(VI_FILETYPE VFT_APP)
    set(VI_FILENAME ${target}.exe)
  else()
    set(VI_FILETYPE VFT_DLL)
    set(VI_FILENAME ${target}.dll)
  endif()
  set(VI_NAME ${target})
  set(VI_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VI_MANIFEST "")
  if(ARG_MANIFEST)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${ARG_MANIFEST} ${manifest} @ONLY)
    # 1 = CREATEPROCESS_MANIFEST_RESOURCE_ID, 24 = RT_MANIFEST.
    set(VI_MANIFEST "1 24 \"${manifest}\"")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
  configure_file(${VIRESKA_ROOT}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(ARG_MANIFEST)
    # windres reads the manifest by name; the build does not see that by itself.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  endif()
  # 6.1 is Windows 7, for the loader's check of both the subsystem and the system.
  target_link_options(${target} PRIVATE
      -Wl,--major-subsystem-version,6,--minor-subsystem-version,1
      -Wl,--major-os-version,6,--minor-os-version,1
      $<$<CONFIG:Release>:-s>)
endfunction()
