// The services' headless parts: the opener's scope, reading a file's bytes, the read scope and the
// key-value store's files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fs.h"
#include "shell_open.h"
#include "store_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

// mkdtemp fills in the XXXXXX in the string's own buffer and creates the directory; a constructor
// cannot use ASSERT, so a failure aborts.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zd-services-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(OpenScope, AllowsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* address;
    bool allowed;
  } cases[] = {
      {"https://example.com/path", true},
      {"http://127.0.0.1:8080/", true},
      {"https://a", false},  // the expression wants one more character after the first word character
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"tel:5551234", true},
      {"tel:+15551234", false},  // not a word character after the scheme
      {"https://-bad.example", false},
      {"https://", false},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {" https://example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open_scope_allows(c.address), c.allowed) << c.address;
}

TEST(ReadFile, AnswersEveryByteOfTheFile) {
  TempDir dir;
  // The bytes include NUL, so the string is built with an explicit length of 6.
  std::string bytes("\x00\x01\x7f\x80\xff\n", 6);
  write(dir.path / "blob.bin", bytes);
  auto read = read_file_bytes((dir.path / "blob.bin").string());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, bytes);
  // Each byte is written as an unsigned number from 0 to 255, so 0x80 gives 128 and 0xff gives
  // 255; no bytes give an empty array.
  EXPECT_EQ(bytes_as_json_array(*read), "[0,1,127,128,255,10]");
  EXPECT_EQ(bytes_as_json_array(""), "[]");
}

TEST(ReadFile, LargeFilesAreReadWhole) {
  TempDir dir;
  // 307,207 bytes: not a multiple of a round block size, so the read must keep the tail past the
  // last full block.
  std::string bytes(300 * 1024 + 7, 'z');
  write(dir.path / "big", bytes);
  auto read = read_file_bytes((dir.path / "big").string());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), bytes.size());
}

// The error is the system's text for the failure: a missing path and a directory each give their
// own message, and a file with mode 0 gives "Permission denied" for anyone but root.
TEST(ReadFile, FailsWithTheOperatingSystemsText) {
  TempDir dir;
  write(dir.path / "secret", "x");
  ::chmod((dir.path / "secret").c_str(), 0);
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir.path / "missing", "No such file or directory"},
      {dir.path, "Is a directory"},
  };
  for (const auto& c : cases) {
    auto read = read_file_bytes(c.path.string());
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), c.error);
  }
  if (::geteuid() != 0) {  // root reads everything
    EXPECT_EQ(read_file_bytes((dir.path / "secret").string()).error(), "Permission denied");
  }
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
      {"stores/", nullptr},
      {".", nullptr},
  };
  // A listed file must resolve to exactly that path; a null entry must be refused.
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

TEST(StoreFile, WritesWholePrettyPrintedAndReadsBack) {
  TempDir dir;
  // The missing "nested" directory is created by the write.
  KeyValueStore store{dir.path / "nested" / "s.json"};
  store.entries = {{"b", 2}, {"a", {{"x", true}}}};
  ASSERT_TRUE(write_store_file(store));
  std::ifstream in(store.file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Keys come out sorted, with two-space indentation and no trailing newline.
  EXPECT_EQ(text, "{\n  \"a\": {\n    \"x\": true\n  },\n  \"b\": 2\n}");
  auto read = read_store_file(store.file, nlohmann::json::object());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, store.entries);

  store.entries = {{"only", 1}};  // a shorter store replaces the file entirely
  ASSERT_TRUE(write_store_file(store));
  EXPECT_EQ(*read_store_file(store.file, nlohmann::json::object()), store.entries);
}

TEST(StoreFile, MissingFileGivesTheDefaultsAndBrokenFilesAreNotTakenForEmpty) {
  TempDir dir;
  nlohmann::json defaults = {{"theme", "dark"}};
  // A missing file gives the defaults, while a cut-off file and a top-level array are errors, not
  // the defaults.
  EXPECT_EQ(*read_store_file(dir.path / "none.json", defaults), defaults);

  write(dir.path / "broken.json", "{\"a\": ");
  auto broken = read_store_file(dir.path / "broken.json", defaults);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("parse error"), std::string::npos) << broken.error();

  write(dir.path / "list.json", "[1,2]");
  EXPECT_FALSE(read_store_file(dir.path / "list.json", defaults));
}

}  // namespace
}  // namespace zd
