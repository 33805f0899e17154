// The test programs' main: GoogleTest's own, except that a run in which a
// case was skipped and none failed ends with kSkipped. CTest shows an entry
// that runs a whole program (under Wine, in the TSan pass, the window test)
// as skipped for it instead of passed; an entry of one case also has the
// skip in its output, which gtest_discover_tests' entries look for.
#include <gtest/gtest.h>

namespace {
constexpr int kSkipped = 77;  // SKIP_RETURN_CODE of those entries
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  if (failed != 0) return failed;
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? kSkipped : 0;
}
