/*
 * Tests how the daemon finds a Node runtime: which install directories count as candidates, how
 * they are added to PATH, where npx is looked for, how node's version is read within a time limit,
 * and how the result is written as JSON. The NodeTest fixture builds a throwaway home and install
 * directories under the test app's temp directory, and SetUp points the app's node_install_dirs at
 * them, so each test sees only what it creates. Each block sets HOME and PATH with ScopedEnv,
 * because both the candidate list and the npx search read them.
 */
#include "node_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "daemon_fixture.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::write_file;

struct NodeTest : ::testing::Test {
  test::TestApp t;
  fs::path home = t.temp.path() / "home";
  fs::path bundled = t.resources / "binaries" / "daemon" / "_node" / "bin";
  // The fixed install locations of this test, one of them missing, in place of the machine's own.
  fs::path fixed_a = t.temp.path() / "fixed-a", fixed_b = t.temp.path() / "fixed-b";
  std::vector<fs::path> existing_fixed = {fixed_a, fixed_b};

  void SetUp() override {
    fs::create_directories(fixed_a);
    fs::create_directories(fixed_b);
    // The middle entry is never created, so candidate lists must drop missing fixed directories
    // and keep the others in their given order; existing_fixed is that expected result.
    t.app.node_install_dirs = {fixed_a, t.temp.path() / "fixed-missing", fixed_b};
  }

  // Two nvm versions (one without bin), volta, asdf absent.
  void make_home() {
    fs::create_directories(home / ".volta/bin");
    fs::create_directories(home / ".nvm/versions/node/v18.0.0/bin");
    fs::create_directories(home / ".nvm/versions/node/v20.1.0/bin");
    // This version has no bin, so neither nvm_bins nor the expected candidate list includes it.
    fs::create_directories(home / ".nvm/versions/node/v21-broken");
    fs::create_directories(home / "Library/Application Support/fnm/node-versions/v22/installation/bin");
  }
  // nvm entries in the order the system lists them, each with "bin", keeping those that exist.
  std::vector<fs::path> nvm_bins() {
    std::vector<fs::path> out;
    // directory_iterator gives no defined order, so the expected list is built from the same
    // listing rather than sorted by version.
    for (const auto& e : fs::directory_iterator(home / ".nvm/versions/node"))
      if (fs::is_directory(e.path() / "bin")) out.push_back(e.path() / "bin");
    return out;
  }
  // npx is only a shebang, while node runs the given body as a shell script, so each test controls
  // what node --version prints and how it exits.
  void fake_node(const fs::path& dir, const std::string& body) {
    write_file(dir / "npx", "#!/bin/sh\n", fs::perms(0755));
    write_file(dir / "node", "#!/bin/sh\n" + body, fs::perms(0755));
  }
};

TEST_F(NodeTest, CandidatesWithAndWithoutHome) {
  make_home();
  {
    ScopedEnv h("HOME", home.string());
    std::vector<fs::path> wanted = existing_fixed;
    wanted.push_back(home / ".volta/bin");
    for (auto& b : nvm_bins()) wanted.push_back(b);
    wanted.push_back(home / "Library/Application Support/fnm/node-versions/v22/installation/bin");
    // Expected order: the existing fixed directories, then volta, then each nvm bin in listing
    // order, then fnm.
    EXPECT_EQ(node_candidate_dirs(t.app.node_install_dirs), wanted);
  }
  {
    // With HOME unset, only the fixed directories remain.
    ScopedEnv h("HOME", std::nullopt);
    EXPECT_EQ(node_candidate_dirs(t.app.node_install_dirs), existing_fixed);
  }
  {
    // A symbolic link to a directory counts.
    ScopedEnv h("HOME", home.string());
    fs::create_directories(home / "real-shims");
    fs::create_directories(home / ".asdf");
    fs::create_directory_symlink(home / "real-shims", home / ".asdf/shims");
    auto dirs = node_candidate_dirs(t.app.node_install_dirs);
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), home / ".asdf/shims"), dirs.end());
  }
}

TEST_F(NodeTest, AugmentedPath) {
  make_home();
  ScopedEnv h("HOME", home.string());
  auto candidates = node_candidate_dirs(t.app.node_install_dirs);
  // Builds ":c1:c2..." from the candidates whose string is not in skip; this is the tail expected
  // after PATH.
  auto joined_candidates = [&](const std::vector<std::string>& skip) {
    std::string out;
    for (const auto& c : candidates)
      if (std::find(skip.begin(), skip.end(), c.string()) == skip.end()) out += ":" + c.string();
    return out;
  };

  {
    // Entries stay as they are, duplicates too; "A/" and "B" with doubled slashes match their candidates.
    std::string doubled_b;
    // For example, "/tmp/x/fixed-b" becomes "//tmp//x//fixed-b".
    for (char c : fixed_b.string()) doubled_b += c == '/' ? "//" : std::string(1, c);
    // "/a" appears twice and volta is written with a trailing "/.". Those three candidates already
    // in PATH must not be appended again, and PATH itself must come through verbatim.
    const std::string path =
        "/a:" + fixed_a.string() + "/:/a:" + home.string() + "/.volta/bin/.:" + doubled_b;
    ScopedEnv p("PATH", path);
    const std::string rest =
        joined_candidates({fixed_a.string(), fixed_b.string(), (home / ".volta/bin").string()});
    // The bundled directory goes first, then PATH unchanged, then the candidates PATH lacks.
    EXPECT_EQ(augmented_path(bundled, t.app.node_install_dirs), bundled.string() + ":" + path + rest);
    EXPECT_EQ(augmented_path(std::nullopt, t.app.node_install_dirs), path + rest);
  }
  {
    // The bundled directory is not de-duplicated against PATH.
    ScopedEnv p("PATH", bundled.string());
    EXPECT_EQ(augmented_path(bundled, t.app.node_install_dirs),
              bundled.string() + ":" + bundled.string() + joined_candidates({}));
  }
  {
    // Unset PATH: no empty entry, which would put the working directory on the daemon's PATH.
    ScopedEnv p("PATH", std::nullopt);
    std::string wanted = joined_candidates({});
    // substr(1) drops the leading colon, since no PATH precedes the candidates.
    EXPECT_EQ(augmented_path(std::nullopt, t.app.node_install_dirs), wanted.substr(1));
  }
  {
    // A candidate holding ":" cannot be joined: the daemon gets PATH unchanged.
    fs::path odd_home = t.temp.path() / "odd:home";
    fs::create_directories(odd_home / ".volta/bin");
    ScopedEnv odd("HOME", odd_home.string());
    ScopedEnv p("PATH", "/x:/y");
    // The bundled directory is left out too, not only the candidates.
    EXPECT_EQ(augmented_path(bundled, t.app.node_install_dirs), "/x:/y");
  }
}

TEST_F(NodeTest, BundledRuntimeNeedsNode) {
  fs::create_directories(bundled);
  // npx alone does not make the bundled directory usable.
  write_file(bundled / "npx", "", fs::perms(0755));
  EXPECT_EQ(bundled_node_dir(t.app), std::nullopt);
  write_file(bundled / "node", "", fs::perms(0755));
  EXPECT_EQ(bundled_node_dir(t.app), bundled);

  AppHandle no_resources = t.app;
  // When the resource directory cannot be found, there is no bundled directory.
  no_resources.resource_dir = std::unexpected(std::string("unknown path"));
  EXPECT_EQ(bundled_node_dir(no_resources), std::nullopt);
}

TEST_F(NodeTest, NpxIsLookedForInBundledThenPathThenCandidates) {
  make_home();
  ScopedEnv h("HOME", home.string());
  fs::path first = t.temp.path() / "first", second = t.temp.path() / "second",
           empty = t.temp.path() / "empty";
  fs::create_directories(empty);
  fake_node(first, "echo v1\n");
  fake_node(second, "echo v2\n");
  fs::create_directories(bundled);
  write_file(bundled / "npx", "", fs::perms(0755));  // without node: ignored

  // first beats second by PATH order. empty holds no npx, and the empty entry between them gives
  // no match either.
  ScopedEnv p("PATH", empty.string() + "::" + first.string() + ":" + second.string());
  EXPECT_EQ(resolve_npx_dir(t.app), first);
  write_file(bundled / "node", "#!/bin/sh\necho v0\n", fs::perms(0755));
  // Once node is present, the bundled directory wins over PATH.
  EXPECT_EQ(resolve_npx_dir(t.app), bundled);

  // A symbolic link named npx counts when it leads to a file.
  fs::remove(bundled / "npx");
  fs::create_symlink(first / "npx", bundled / "npx");
  EXPECT_EQ(resolve_npx_dir(t.app), bundled);
  fs::remove(bundled / "npx");
  fs::create_symlink(t.temp.path() / "nowhere", bundled / "npx");
  // A link that leads nowhere does not count, so the search falls back to first.
  EXPECT_EQ(resolve_npx_dir(t.app), first);
}

TEST_F(NodeTest, NvmVersionFoundWhenNothingEarlierHasNpx) {
  make_home();
  ScopedEnv h("HOME", home.string());
  // PATH names a directory that does not exist, so only the candidate directories can supply npx.
  ScopedEnv p("PATH", (t.temp.path() / "none").string());
  EXPECT_EQ(resolve_npx_dir(t.app), std::nullopt);
  EXPECT_EQ(detect_node(t.app), std::nullopt);
  auto bins = nvm_bins();
  for (auto& b : bins) write_file(b / "npx", "", fs::perms(0755));
  // The fixed and volta directories hold no npx, so the first listed nvm bin wins.
  EXPECT_EQ(resolve_npx_dir(t.app), bins.front());
}

TEST_F(NodeTest, DetectNodeReportsTheTrimmedVersion) {
  fs::path dir = t.temp.path() / "node dir";
  ScopedEnv p("PATH", dir.string());
  struct Case {
    const char* script;
    std::optional<std::string> version;
  };
  // In order, the cases check: the --version argument is passed and surrounding whitespace is
  // trimmed; stderr is ignored; an invalid byte becomes U+FFFD; a nonzero exit gives no version
  // despite output; blank output gives no version; and a script that reads stdin still ends
  // because its input ends.
  const std::vector<Case> cases = {
      {"[ \"$1\" = --version ] || exit 9\nprintf '  v20.11.1 \\n\\n'\n", "v20.11.1"},
      {"echo v20.0.0; echo noise >&2\n", "v20.0.0"},
      {"printf 'v\\377x\\n'\n", "v\xEF\xBF\xBDx"},
      {"echo v20.0.0; exit 1\n", std::nullopt},
      {"printf '  \\n'\n", std::nullopt},
      {"cat\necho after-stdin-closed\n", "after-stdin-closed"},
  };
  for (const auto& c : cases) {
    fake_node(dir, c.script);
    auto info = detect_node(t.app);
    ASSERT_TRUE(info.has_value()) << c.script;
    EXPECT_EQ(info->npx_path, (dir / "npx").string());
    EXPECT_EQ(info->version, c.version) << c.script;
  }
  // npx is still found and still reported; only the version is lost.
  fs::remove(dir / "node");  // npx without node: a missing node gives no version
  auto info = detect_node(t.app);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->version, std::nullopt);
}

// A node that hangs (or only ends when its input does, and it never does) answers no version once the
// time is up, and is killed with what it started.
TEST_F(NodeTest, DetectNodeGivesUpOnANodeThatDoesNotAnswer) {
  fs::path dir = t.temp.path() / "slow";
  ScopedEnv p("PATH", dir.string());
  // The fake node starts a background sleep, records its pid in "child", and waits on it, so it
  // never answers before the time limit.
  fake_node(dir, "/bin/sleep 30 &\necho $! > '" + (dir / "child").string() + "'\nwait\n");
  test::StderrCapture err;
  // A 300 ms limit keeps the test short; the sleep would last 30 s.
  auto info = detect_node(t.app, std::chrono::milliseconds(300));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->npx_path, (dir / "npx").string());
  EXPECT_EQ(info->version, std::nullopt);
  EXPECT_EQ(err.text(), "node --version did not answer in time; its version stays unknown: " +
                            (dir / "node").string() + "\n");
  const int child = std::stoi(test::read_file(dir / "child"));
  // The recorded child must die too, so the kill has to reach the processes node started, not only
  // node.
  EXPECT_TRUE(test::wait_until([&] { return !test::process_alive(child); })) << "its child outlived it";
}

TEST(NodeInfoJson, KeysInOrderAndNullVersion) {
  // Keys come out as npx_path then version, quotes inside values are escaped, and a missing
  // version is written as null.
  EXPECT_EQ(to_json(NodeInfo{"/x/npx", "v1"}), R"({"npx_path":"/x/npx","version":"v1"})");
  EXPECT_EQ(to_json(NodeInfo{"/a \"b\"/npx", std::nullopt}), R"({"npx_path":"/a \"b\"/npx","version":null})");
}

}  // namespace
}  // namespace zd
