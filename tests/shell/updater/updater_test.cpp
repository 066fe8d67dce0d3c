// The update road against a local server, with keys and signatures made by the minisign tool.
#include "updater/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "file_server.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd::updater {
namespace {

namespace fs = std::filesystem;
using test::FileReply;

std::string base64(std::string_view data) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= static_cast<unsigned char>(data[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < data.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

std::string read(const fs::path& path) {
  return read_whole_file(path).value();
}
void write(const fs::path& path, std::string_view data) {
  std::ofstream(path, std::ios::binary) << data;
}

void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A key pair made with the minisign tool, and signatures of files with it.
struct Signer {
  fs::path dir;
  Signer(const fs::path& where, const std::string& name) : dir(where / name) {
    fs::create_directories(dir);
    run("minisign -G -W -p " + (dir / "key.pub").string() + " -s " + (dir / "key.sec").string());
  }
  std::string public_key() const { return base64(read(dir / "key.pub")); }
  // The .minisig text of `file`; `legacy` signs the file itself instead of its hash.
  std::string sign(const fs::path& file, bool legacy = false) const {
    auto sig = dir / "out.minisig";
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "key.sec").string() + " -m " +
        file.string() + " -x " + sig.string() + " -t 'zudodure test package'");
    return read(sig);
  }
};

class UpdaterRoad : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::FileServer server;
  Signer signer{tmp.path(), "release"};
  fs::path installed = tmp.path() / "app" / "zudodure-dashboard";
  const std::string old_build = "#!/bin/sh\necho old build\n";
  std::string package = std::string(300 * 1024, 'x') + "new build";

  void SetUp() override {
    fs::create_directories(installed.parent_path());
    write(installed, old_build);
    fs::permissions(installed, fs::perms(0755));
    write(tmp.path() / "package", package);
  }

  void publish(const std::string& version, const std::string& minisig, bool unknown_length = false) {
    server.put("/dashboard/latest.json",
               {200, R"({"version":")" + version +
                         R"(","notes":"Faster","pub_date":"2026-12-01T10:00:00Z",)"
                         R"("platforms":{")" +
                         std::string(current_platform()) + R"(":{"url":")" + server.url("/pkg") +
                         R"(","signature":")" + base64(minisig) + R"("}}})"});
    server.put("/pkg", {200, package, unknown_length});
  }

  std::expected<std::optional<Update>, std::string> check() {
    return check_for_update(server.url("/dashboard/latest.json"), *parse_version("0.2.13"));
  }

  PublicKey key(const Signer& s) const { return parse_public_key(s.public_key()).value(); }

  // Only the installed file is left in its directory: no temporary file after success or failure.
  std::vector<std::string> app_dir() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(installed.parent_path()))
      names.push_back(e.path().filename());
    return names;
  }
};

struct Recorded {
  std::vector<std::string> log;
  std::size_t bytes = 0;
  DownloadEvents events() {
    return {
        .started =
            [this](std::optional<std::uint64_t> n) {
              log.push_back(n ? "started " + std::to_string(*n) : "started ?");
            },
        .chunk = [this](std::size_t n) { bytes += n; },
        .finished = [this] { log.push_back("finished"); },
    };
  }
};

TEST_F(UpdaterRoad, FindsVerifiesAndInstallsANewerVersionInOneStep) {
  for (bool legacy : {false, true}) {
    for (bool unknown_length : {false, true}) {
      SCOPED_TRACE(std::string(legacy ? "legacy" : "prehashed") + (unknown_length ? ", unknown length" : ""));
      write(installed, old_build);
      publish("0.2.14", signer.sign(tmp.path() / "package", legacy), unknown_length);
      auto found = check();
      ASSERT_TRUE(found) << found.error();
      ASSERT_TRUE(*found);
      EXPECT_EQ((*found)->version, "0.2.14");
      EXPECT_EQ((*found)->notes, "Faster");

      Recorded recorded;
      auto done = download_and_install(**found, key(signer), installed, recorded.events());
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(recorded.log,
                (std::vector<std::string>{
                    unknown_length ? "started ?" : "started " + std::to_string(package.size()), "finished"}));
      EXPECT_EQ(recorded.bytes, package.size());
      EXPECT_EQ(read(installed), package);
      EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
      EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
    }
  }
}

TEST_F(UpdaterRoad, NoNewerVersionIsNoUpdate) {
  for (const char* version : {"0.2.13", "0.2.1", "0.2.13-rc.2"}) {
    publish(version, signer.sign(tmp.path() / "package"));
    auto found = check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << version;
  }
}

TEST_F(UpdaterRoad, ARefusedPackageLeavesTheInstalledExecutableAsItWas) {
  Signer other(tmp.path(), "other");
  struct Case {
    std::string name, minisig, served, error;
  };
  std::string good = signer.sign(tmp.path() / "package");
  std::string forged_comment = good;
  forged_comment.replace(forged_comment.find("zudodure test package"), 8, "rewritte");
  std::vector<Case> cases = {
      {"tampered package", good, package + "!", "the update's signature does not match the package"},
      {"tampered byte", good, "y" + package.substr(1), "the update's signature does not match the package"},
      {"another key", other.sign(tmp.path() / "package"), package, "the update was signed with another key"},
      {"forged trusted comment", forged_comment, package,
       "the update's trusted comment does not match its signature"},
      {"not a signature", "hello", package, "the update's signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("0.2.14", c.minisig);
    server.put("/pkg", {200, c.served});
    auto found = check();
    ASSERT_TRUE(found && *found);
    Recorded recorded;
    auto done = download_and_install(**found, key(signer), installed, recorded.events());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(read(installed), old_build);
    EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
  }
}

TEST_F(UpdaterRoad, UnreachableOrFailingServersAreReportedAndChangeNothing) {
  auto unreachable = check_for_update("http://127.0.0.1:1/latest.json", *parse_version("0.2.13"));
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("cannot download http://127.0.0.1:1/latest.json: "))
      << unreachable.error();

  auto missing = check_for_update(server.url("/nothing.json"), *parse_version("0.2.13"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot download " + server.url("/nothing.json") + ": the server answered 404");

  server.put("/dashboard/latest.json", {200, "<html>maintenance</html>"});
  auto broken = check();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the update manifest is not valid JSON");

  publish("0.2.14", signer.sign(tmp.path() / "package"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  server.put("/pkg", {500, "oops"});
  auto done = download_and_install(**found, key(signer), installed, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot download " + server.url("/pkg") + ": the server answered 500");
  EXPECT_EQ(read(installed), old_build);
}

TEST_F(UpdaterRoad, AnInstallThatCannotWriteKeepsTheOldFile) {
  publish("0.2.14", signer.sign(tmp.path() / "package"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  auto gone = installed.parent_path() / "moved-away";
  auto done = download_and_install(**found, key(signer), gone, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("cannot install the update (" + gone.string() + "): "))
      << done.error();

  auto dir = tmp.path() / "a-directory";
  fs::create_directories(dir);
  done = download_and_install(**found, key(signer), dir, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot install the update: " + dir.string() + " is not a regular file");
  EXPECT_EQ(read(installed), old_build);
}

TEST(UpdaterKey, TheCompiledInKeyFormIsChecked) {
  test::TempDir tmp;
  Signer signer(tmp.path(), "k");
  EXPECT_TRUE(parse_public_key(signer.public_key()));
  EXPECT_EQ(parse_public_key("not base64!").error(), "the update key is not Base64");
  EXPECT_EQ(parse_public_key(base64("just one line")).error(), "the update key is not a minisign public key");
  EXPECT_EQ(parse_public_key(base64("comment\n" + base64("Ed-too-short"))).error(),
            "the update key is not a minisign Ed25519 key");
}

}  // namespace
}  // namespace zd::updater
