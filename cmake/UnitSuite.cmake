# The ASan pass of CI runs the entries labelled "unit" and builds only
# ovk_unit_suite, the programs behind them: the other test programs (bridge
# and admin tests, whose processes the Linux build already runs), the tools
# they start and the benchmarks are built and run once, in the ci build.
# Every unit entry comes from gtest_discover_tests (or ovk_tsan_test, whose
# programs are unit programs too), so the suite follows the label by
# itself: a program registered with LABELS unit joins it.
add_custom_target(ovk_unit_suite)

if(NOT WIN32)
  function(gtest_discover_tests target)
    _gtest_discover_tests(${target} ${ARGN})
    # LABELS' values run up to the next upper-case keyword; a list value
    # ("unit;bridge") arrives as several arguments.
    set(labels "")
    set(in_labels FALSE)
    foreach(arg IN LISTS ARGN)
      if(arg STREQUAL "LABELS")
        set(in_labels TRUE)
      elseif(in_labels AND arg MATCHES "^[A-Z_]+$")
        set(in_labels FALSE)
      elseif(in_labels)
        list(APPEND labels ${arg})
      endif()
    endforeach()
    if("unit" IN_LIST labels)
      add_dependencies(ovk_unit_suite ${target})
    endif()
  endfunction()
endif()
