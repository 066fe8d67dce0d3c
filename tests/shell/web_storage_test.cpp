// The web view's storage made private before the web view opens it: a fresh start, and the folders and
// files an earlier, laxer run left.
#include "web_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// lstat reports a symbolic link itself rather than its target, and 07777 keeps the permission,
// setuid, setgid and sticky bits but drops the file-type bits.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(WebStorage, AFreshStartIsPrivateAndKeepsTheCacheAmongTheCaches) {
  test::TempDir home;
  const fs::path data = home.path() / "data" / "app", cache = home.path() / "cache" / "app";
  // On success the result holds the webview folders inside both given roots; on failure it holds
  // an error text.
  auto storage = prepare_web_storage(data, cache, "zd-app");
  ASSERT_TRUE(storage) << storage.error();
  EXPECT_EQ(storage->data, data / "webview");
  EXPECT_EQ(storage->cache, cache / "webview");
  // Every folder on the way down, the roots included, is expected at 0700 and not just the
  // innermost.
  for (const auto& dir :
       {data, data / "webview", data / "webview" / "localstorage", cache, cache / "webview"})
    EXPECT_EQ(mode_of(dir), 0700u) << dir;
  // The local-storage file is expected to exist already, empty and at 0600, before the web view
  // first opens it.
  const fs::path own = data / "webview" / "localstorage" / "zd-app_localhost_0.localstorage";
  EXPECT_EQ(mode_of(own), 0600u);
  EXPECT_EQ(fs::file_size(own), 0u);
}

TEST(WebStorage, WhatAnEarlierRunLeftOpenIsMadePrivateAndKept) {
  test::TempDir home;
  const fs::path data = home.path() / "data", cache = home.path() / "cache";
  const fs::path local = data / "webview" / "localstorage";
  fs::create_directories(local);
  fs::create_directories(data / "webview-cache" / "WebKitCache");
  const fs::path own = local / "zd-app_localhost_0.localstorage";
  ASSERT_TRUE(write_whole_file(own, "SQLite format 3, the session token inside"));
  ASSERT_TRUE(write_whole_file(local / "zd-app_localhost_0.localstorage-wal", "journal"));
  const fs::path elsewhere = home.path() / "elsewhere";
  ASSERT_TRUE(write_whole_file(elsewhere, "not ours to change"));
  fs::create_symlink(elsewhere, local / "a-link");
  // Explicit chmod calls set the lax modes, so the process umask cannot decide them.
  for (const auto& path : {data, data / "webview", local}) ::chmod(path.c_str(), 0755);
  for (const auto& path : {own, local / "zd-app_localhost_0.localstorage-wal", elsewhere})
    ::chmod(path.c_str(), 0644);

  // Prepares the layout an earlier run left: folders at 0755, storage and journal files at 0644, a
  // link to a file outside the storage, and an old cache folder inside the data root.
  auto storage = prepare_web_storage(data, cache, "zd-app");
  ASSERT_TRUE(storage) << storage.error();
  for (const auto& dir : {data, data / "webview", local}) EXPECT_EQ(mode_of(dir), 0700u) << dir;
  EXPECT_EQ(mode_of(own), 0600u);
  EXPECT_EQ(mode_of(local / "zd-app_localhost_0.localstorage-wal"), 0600u);
  // Tightening the modes leaves the file's contents as they were.
  EXPECT_EQ(*read_whole_file(own), "SQLite format 3, the session token inside");
  // The link's target keeps 0644, so tightening must not follow links out of the storage folders.
  EXPECT_EQ(mode_of(elsewhere), 0644u);
  // The old cache folder under the data root is expected to be removed.
  EXPECT_FALSE(fs::exists(data / "webview-cache"));
}

TEST(WebStorage, AFileWhereAFolderBelongsIsReported) {
  test::TempDir home;
  // A regular file sits where the data folder belongs, so preparation must fail instead of
  // replacing it.
  ASSERT_TRUE(write_whole_file(home.path() / "data", "x"));
  auto storage = prepare_web_storage(home.path() / "data", home.path() / "cache", "zd-app");
  ASSERT_FALSE(storage);
  // The error text is the offending path followed by ": not a folder".
  EXPECT_EQ(storage.error(), (home.path() / "data").string() + ": not a folder");
}

}  // namespace
}  // namespace zd
