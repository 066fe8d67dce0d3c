// The key-value store's files: names inside the data directory only, whole writes, defaults and broken files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "services/store_file.h"
#include "temp_dir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// Binary mode writes the bytes unchanged; the temporary stream is flushed and closed at the end of
// the statement.
void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// A relative name is joined to the data directory and normalised; it is refused if it is empty,
// absolute, leaves the directory through "..", or names a directory rather than a file.
TEST(StoreFile, NamesResolveInsideTheDataDirectoryOnly) {
  const fs::path data = "/data/app";
  struct Case {
    const char* name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"settings.json", "/data/app/settings.json"},
      {"stores/a.json", "/data/app/stores/a.json"},
      {"./b.json", "/data/app/b.json"},
      {"", nullptr},
      {"/etc/passwd", nullptr},
      {"../outside.json", nullptr},
      {"stores/../../outside.json", nullptr},
      {"stores/../c.json", "/data/app/c.json"},
      {"stores/", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    auto file = store_file_path(data, c.name);
    if (c.file) {
      ASSERT_TRUE(file) << c.name << ": " << file.error();
      EXPECT_EQ(*file, fs::path(c.file)) << c.name;
    } else {
      EXPECT_FALSE(file) << c.name;
    }
  }
}

// Keys come out sorted ("a" before "b" although "b" was inserted first), with two-space
// indentation and no trailing newline; the missing "nested" directory is created, and the file is
// readable and writable by its owner only.
TEST(StoreFile, WritesWholePrettyPrintedAndReadsBack) {
  test::TempDir dir;
  KeyValueStore store{dir.path() / "nested" / "s.json"};
  store.entries = {{"b", 2}, {"a", {{"x", true}}}};
  ASSERT_TRUE(write_store_file(store));
  std::ifstream in(store.file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\n  \"a\": {\n    \"x\": true\n  },\n  \"b\": 2\n}");
  EXPECT_EQ(std::filesystem::status(store.file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto read = read_store_file(store.file, nlohmann::json::object());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, store.entries);

  store.entries = {{"only", 1}};  // a shorter store replaces the file entirely
  ASSERT_TRUE(write_store_file(store));
  EXPECT_EQ(*read_store_file(store.file, nlohmann::json::object()), store.entries);
}

TEST(StoreFile, MissingFileGivesTheDefaultsAndBrokenFilesAreNotTakenForEmpty) {
  test::TempDir dir;
  nlohmann::json defaults = {{"theme", "dark"}};
  // Only a missing file yields the defaults.
  EXPECT_EQ(*read_store_file(dir.path() / "none.json", defaults), defaults);

  write(dir.path() / "broken.json", "{\"a\": ");
  auto broken = read_store_file(dir.path() / "broken.json", defaults);
  ASSERT_FALSE(broken);
  // A cut-off file is an error carrying the parser's text, not an empty store or the defaults.
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();

  write(dir.path() / "list.json", "[1,2]");
  // Valid JSON that is not an object is refused too.
  EXPECT_FALSE(read_store_file(dir.path() / "list.json", defaults));
}

}  // namespace
}  // namespace zd
