# The TSan pass of CI builds only ovk_tsan_suite and runs the tests labelled
# "tsan": a sanitizer build of everything would double CI's time for nothing.
# ovk_tsan_test is the one way to add such a test, so the label and the
# program's place in the suite cannot drift apart.
#
#   ovk_tsan_test(NAME PROGRAM [ARGS arg...] [LABELS label...])
add_custom_target(ovk_tsan_suite)

function(ovk_tsan_test name program)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARGS;LABELS")
  add_test(NAME ${name} COMMAND ${program} ${arg_ARGS})
  set(labels tsan ${arg_LABELS})
  # 77: a case was skipped and none failed (tests/support/gtest_main.cpp).
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" SKIP_RETURN_CODE 77)
  add_dependencies(ovk_tsan_suite ${program})
endfunction()
