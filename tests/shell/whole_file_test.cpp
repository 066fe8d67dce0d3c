// Reading and writing files whole, with the operating system's error texts.
#include "whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_dir.h"

namespace zd {
namespace {

TEST(WholeFile, WritesWholeAndReadsEveryByteBack) {
  test::TempDir dir;
  const auto file = dir.path() / "f";
  // The explicit length keeps the leading NUL byte, which the literal alone would end at; the high
  // bytes check that no byte is altered.
  const std::string bytes("\x00\x01\x7f\x80\xff\n", 6);
  ASSERT_TRUE(write_whole_file(file, "first, longer text"));
  // The second text is shorter, so reading back exactly these six bytes shows that nothing of the
  // first one is left.
  ASSERT_TRUE(write_whole_file(file, bytes));  // truncated, not overlaid
  EXPECT_EQ(*read_whole_file(file), bytes);

  // An uneven size above 300 KiB makes any short read or write show up as a size mismatch.
  const std::string big(300 * 1024 + 7, 'z');
  ASSERT_TRUE(write_whole_file(file, big));
  EXPECT_EQ(read_whole_file(file)->size(), big.size());
}

TEST(WholeFile, FailsWithTheOperatingSystemsText) {
  test::TempDir dir;
  ASSERT_TRUE(write_whole_file(dir.path() / "secret", "x"));
  ::chmod((dir.path() / "secret").c_str(), 0);
  struct Case {
    std::filesystem::path path;
    std::string error;
  } cases[] = {
      {dir.path() / "missing", "No such file or directory"},
      {dir.path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    auto read = read_whole_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), c.error);
  }
  if (::geteuid() != 0) {  // root reads everything
    EXPECT_EQ(read_whole_file(dir.path() / "secret").error(), "Permission denied");
  }
  // The parent folder is missing, and writing is expected to fail rather than create it.
  EXPECT_EQ(write_whole_file(dir.path() / "no" / "f", "x").error(), "No such file or directory");
}

}  // namespace
}  // namespace zd
