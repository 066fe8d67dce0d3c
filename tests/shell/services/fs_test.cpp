// The file service's answer format and its read scope.
#include "services/fs.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(ReadFileAnswer, EveryByteAsANumber) {
  EXPECT_EQ(bytes_as_json_array(std::string("\x00\x01\x7f\x80\xff\n", 6)), "[0,1,127,128,255,10]");
  EXPECT_EQ(bytes_as_json_array(""), "[]");
}

TEST(ReadScope, DoubleStarMatchesEveryPathAndSingleStarOneSegment) {
  EXPECT_TRUE(path_in_scope({"**"}, "/etc/hostname"));
  EXPECT_TRUE(path_in_scope({"**"}, "relative/file"));
  EXPECT_TRUE(path_in_scope({"/home/**"}, "/home/u/a/b.txt"));
  EXPECT_FALSE(path_in_scope({"/home/**"}, "/etc/passwd"));
  EXPECT_TRUE(path_in_scope({"/tmp/*"}, "/tmp/a"));
  EXPECT_FALSE(path_in_scope({"/tmp/*"}, "/tmp/a/b"));
  EXPECT_FALSE(path_in_scope({}, "/etc/hostname"));
}

}  // namespace
}  // namespace zd
