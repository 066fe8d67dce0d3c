// The one test of whether a path lies inside a directory.
#include "paths.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(PathInside, ComparesWholeComponents) {
  struct Case {
    const char* inner;
    const char* outer;
    bool inside;
  } cases[] = {
      {"/a/agent", "/a/agent", true},    {"/a/agent/config/x.json", "/a/agent", true},
      {"/a/agent/", "/a/agent", true},   {"/a/agent/x", "/a/agent/", true},
      {"/a/agent-x", "/a/agent", false}, {"/a/agen", "/a/agent", false},
      {"/a", "/a/agent", false},         {"/b/agent", "/a/agent", false},
      {"a/agent/x", "/a/agent", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_inside(c.inner, c.outer), c.inside) << c.inner << " in " << c.outer;
}

}  // namespace
}  // namespace zd
