// The file service's answer format, its read scope, and what it reads: regular files up to the limit, never
// a FIFO or a device.
#include "services/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "temp_dir.h"
#include "whole_file.h"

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

TEST(ReadRegularFile, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
  test::TempDir dir;
  const auto at = [&](const char* name) { return (dir.path() / name).string(); };
  ASSERT_TRUE(write_whole_file(at("ten"), "0123456789"));
  ASSERT_TRUE(write_whole_file(at("eleven"), "0123456789A"));
  ASSERT_TRUE(write_whole_file(at("empty"), ""));
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(at("dir"));

  using Result = std::expected<std::string, std::string>;
  const std::pair<std::string, Result> cases[] = {
      {at("ten"), "0123456789"},
      {at("empty"), ""},
      {at("eleven"),
       std::unexpected(at("eleven") + " is larger than 1 MiB: only files up to 1 MiB can be read")},
      {at("missing"), std::unexpected("No such file or directory")},
      {at("dir"), std::unexpected("Is a directory")},
      // Opening a FIFO would wait for a writer, and a device would never end.
      {at("fifo"), std::unexpected(at("fifo") + " is not a regular file")},
      {"/dev/zero", std::unexpected("/dev/zero is not a regular file")},
  };
  for (const auto& [path, expected] : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read_regular_file(path, 10), expected) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << path;
  }
  // A regular file that reports no size (as /proc does) is read to its end, still within the limit.
  auto status = read_regular_file("/proc/self/status", kReadFileLimit);
  ASSERT_TRUE(status) << status.error();
  EXPECT_NE(status->find("Name:"), std::string::npos);
  EXPECT_EQ(read_regular_file("/proc/self/status", 16),
            std::unexpected(
                std::string("/proc/self/status is larger than 1 MiB: only files up to 1 MiB can be read")));
}

}  // namespace
}  // namespace zd
