# Test registration for the Windows build, whose programs run under Wine.
# Wine starts slowly, so each test program is one CTest entry running all of
# its cases in one process instead of one entry per case: gtest_discover_tests
# is replaced by a function registering the program itself, with the
# properties the call names (LABELS, RESOURCE_LOCK, TIMEOUT, ...).
# DISCOVERY_TIMEOUT has nothing to discover and is dropped. Each needs the
# Wine prefix (tests/windows, fixture ovk_wine_prefix). A program in which a
# case was skipped and none failed ends with 77 (tests/support/gtest_main.cpp):
# the entry shows as skipped, its output names the cases and why.
set(ovk_wine_prefix ${CMAKE_BINARY_DIR}/wineprefix)

function(gtest_discover_tests target)
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  set_tests_properties(${target} PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED ovk_wine_prefix SKIP_RETURN_CODE 77)
  set(key "")
  set(value "")
  set(in_props FALSE)
  # A property's value may be a list ("unit;bridge" arrives as two
  # arguments): property names are upper case, the values used here never are.
  foreach(arg IN LISTS ARGN ITEMS END_OF_PROPERTIES)
    if(arg STREQUAL "PROPERTIES")
      set(in_props TRUE)
    elseif(in_props AND arg MATCHES "^[A-Z_]+$")
      if(key AND NOT key STREQUAL "DISCOVERY_TIMEOUT")
        set_tests_properties(${target} PROPERTIES ${key} "${value}")
      endif()
      set(key ${arg})
      set(value "")
    elseif(in_props)
      list(APPEND value ${arg})
    endif()
  endforeach()
endfunction()

# There is no TSan pass of the Windows build: the programs those entries
# would run again are registered once above.
function(ovk_tsan_test name program)
endfunction()
