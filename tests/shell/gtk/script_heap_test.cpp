// The web process's JavaScript heap options: set for it where unset, the user's own kept.
#include "gtk/script_heap.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

std::string env(const char* name) {
  const char* value = g_getenv(name);
  return value ? value : "(unset)";
}

TEST(ScriptHeap, SetsWhatIsUnsetAndKeepsTheUsersOwn) {
  g_unsetenv("JSC_largeHeapSize");
  g_setenv("JSC_heapGrowthMaxIncrease", "3", TRUE);
  tune_script_heap();
  EXPECT_EQ(env("JSC_largeHeapSize"), "8388608");
  EXPECT_EQ(env("JSC_heapGrowthMaxIncrease"), "3");
  g_unsetenv("JSC_largeHeapSize");
  g_unsetenv("JSC_heapGrowthMaxIncrease");
}

}  // namespace
}  // namespace zd
