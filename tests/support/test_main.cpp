// The tests' main: a test executable that starts children runs its own helpers (process/helper_main.h),
// as the application does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "process/helper_main.h"

int main(int argc, char** argv) {
  if (const auto helper = zd::run_helper(argc, argv)) return *helper;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
