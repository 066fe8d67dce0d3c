// The web view composites in layers only where a GPU shows as a DRM render node.
#include "gtk/render_mode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace zd {
namespace {

TEST(RenderMode, ARenderNodeMeansAGpu) {
  struct Case {
    std::vector<std::string> entries;
    bool gpu;
  } cases[] = {
      {{"card0", "renderD128", "by-path"}, true},
      {{"renderD129"}, true},
      {{"card0", "by-path"}, false},  // a display controller alone renders nothing
      {{}, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    for (const auto& name : c.entries) std::ofstream(dir.path() / name).put('\0');
    EXPECT_EQ(has_render_node(dir.path()), c.gpu) << testing::PrintToString(c.entries);
  }
}

TEST(RenderMode, NoDirectoryMeansNoGpu) {
  test::TempDir dir;
  EXPECT_FALSE(has_render_node(dir.path() / "dri"));
  std::ofstream(dir.path() / "file").put('\0');
  EXPECT_FALSE(has_render_node(dir.path() / "file"));
}

}  // namespace
}  // namespace zd
