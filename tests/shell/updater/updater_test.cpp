// The update road against a local server, with keys and signatures made by the minisign tool.
#include "updater/updater.h"
#include "updater/install.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>

#include "file_server.h"
#include "temp_dir.h"
#include "whole_file.h"

namespace zd::updater {
namespace {

namespace fs = std::filesystem;
using test::FileReply;

const Version kRunning = *parse_version("0.2.13");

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

// The trusted comment a publisher signs: tab-separated fields, the release's version among them.
std::string comment_of(const std::string& version) {
  return "timestamp:1765500000\tfile:zudodure-dashboard\tversion:" + version;
}

// A key pair made with the minisign tool, and signatures of files with it.
struct Signer {
  fs::path dir;
  Signer(const fs::path& where, const std::string& name) : dir(where / name) {
    fs::create_directories(dir);
    run("minisign -G -W -p " + (dir / "key.pub").string() + " -s " + (dir / "key.sec").string());
  }
  std::string public_key() const { return base64(read(dir / "key.pub")); }
  // The .minisig text of `file` with `comment` as its trusted comment; `legacy` signs the file itself
  // instead of its hash.
  std::string sign(const fs::path& file, const std::string& comment, bool legacy = false) const {
    auto sig = dir / "out.minisig";
    write(dir / "comment", comment);
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + (dir / "key.sec").string() + " -m " +
        file.string() + " -x " + sig.string() + " -t \"$(cat " + (dir / "comment").string() + ")\"");
    return read(sig);
  }
};

// A program for this machine: the package the updater installs.
std::string a_program() {
  return read("/bin/true");
}

// A shared library of this machine, not a program: the zlib this test links, as the process maps it.
std::string a_shared_library() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (auto at = line.find('/'); at != std::string::npos && line.find("/libz.so") != std::string::npos)
      return read(line.substr(at));
  ADD_FAILURE() << "no libz.so mapped";
  return {};
}

class UpdaterRoad : public ::testing::Test {
 protected:
  test::TempDir tmp;
  test::FileServer server;
  Signer signer{tmp.path(), "release"};
  fs::path installed = tmp.path() / "app" / "zudodure-dashboard";
  const std::string old_build = "#!/bin/sh\necho old build\n";
  std::string package = a_program() + std::string(300 * 1024, 'x') + "new build";

  void SetUp() override {
    fs::create_directories(installed.parent_path());
    write(installed, old_build);
    fs::permissions(installed, fs::perms(0755));
    write(tmp.path() / "package", package);
  }

  // The manifest of `version` with its signature; the package at the server's /pkg unless `url` says.
  void publish(const std::string& version, const std::string& minisig, bool unknown_length = false,
               const std::string& url = "") {
    server.put("/dashboard/latest.json", {200, R"({"version":")" + version +
                                                   R"(","notes":"Faster","pub_date":"2026-12-01T10:00:00Z",)"
                                                   R"("platforms":{")" +
                                                   std::string(current_platform()) + R"(":{"url":")" +
                                                   (url.empty() ? server.url("/pkg") : url) +
                                                   R"(","signature":")" + base64(minisig) + R"("}}})"});
    server.put("/pkg", {200, package, unknown_length});
  }

  std::expected<std::optional<Update>, std::string> check() {
    return check_for_update(server.url("/dashboard/latest.json"), kRunning, key(signer));
  }

  // Signs `contents` as the release `version`.
  std::string sign(const std::string& contents, const std::string& version, bool legacy = false) {
    write(tmp.path() / "to-sign", contents);
    return signer.sign(tmp.path() / "to-sign", comment_of(version), legacy);
  }

  PublicKey key(const Signer& s) const { return parse_public_key(s.public_key()).value(); }

  // What the installed file's directory holds, by name.
  std::vector<std::string> app_dir() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(installed.parent_path()))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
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
      publish("0.2.14", sign(package, "0.2.14", legacy), unknown_length);
      // The package moved on this machine: the redirect is followed.
      server.put("/pkg", {302, "", false, "/moved/pkg"});
      server.put("/moved/pkg", {200, package, unknown_length});
      auto found = check();
      ASSERT_TRUE(found) << found.error();
      ASSERT_TRUE(*found);
      EXPECT_EQ((*found)->version, "0.2.14");
      EXPECT_EQ((*found)->notes, "Faster");

      Recorded recorded;
      auto done = download_and_install(**found, key(signer), kRunning, installed, recorded.events());
      ASSERT_TRUE(done) << done.error();
      EXPECT_EQ(recorded.log,
                (std::vector<std::string>{
                    unknown_length ? "started ?" : "started " + std::to_string(package.size()), "finished"}));
      EXPECT_EQ(recorded.bytes, package.size());
      EXPECT_EQ(read(installed), package);
      EXPECT_EQ(fs::status(installed).permissions(), fs::perms(0755));
      // The replaced executable stays beside it, the user's alone, until the new one has started; no
      // temporary file is left.
      const fs::path previous = previous_executable(installed);
      EXPECT_EQ(previous, installed.parent_path() / ".zudodure-dashboard.previous");
      EXPECT_EQ(app_dir(), (std::vector<std::string>{".zudodure-dashboard.previous", "zudodure-dashboard"}));
      EXPECT_EQ(read(previous), old_build);
      EXPECT_EQ(fs::status(previous).permissions(), fs::perms(0700));
      forget_previous_executable(installed);
      EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
    }
  }
}

TEST_F(UpdaterRoad, NoNewerVersionIsNoUpdate) {
  for (const char* version : {"0.2.13", "0.2.1", "0.2.13-rc.2"}) {
    publish(version, sign(package, version));
    auto found = check();
    ASSERT_TRUE(found) << found.error();
    EXPECT_FALSE(*found) << version;
  }
}

// Every refusal, whether the check or the installation finds it, leaves the installed executable as it
// was and no file beside it.
TEST_F(UpdaterRoad, ARefusedUpdateLeavesTheInstalledExecutableAsItWas) {
  Signer other(tmp.path(), "other");
  write(tmp.path() / "package", package);
  const std::string good = sign(package, "0.2.14");
  std::string forged_comment = good;
  forged_comment.replace(forged_comment.find("version:0.2.14"), 14, "version:0.2.99");
  std::string other_machine = package;
  other_machine[18] = static_cast<char>(183);  // e_machine: AArch64 (x86-64 on an AArch64 build)
  if (std::string(current_platform()) == "linux-aarch64") other_machine[18] = 62;
  const std::string script = "#!/bin/sh\necho this replaced the dashboard >&2\n";
  const std::string library = a_shared_library();
  const std::string refused = "the update is refused: ";
  struct Case {
    std::string name, version, minisig, served, error;
    std::string url = "";  // the package's address, when not the server's /pkg
  };
  std::vector<Case> cases = {
      {"tampered package", "0.2.14", good, package + "!",
       "the update's signature does not match the package"},
      {"tampered byte", "0.2.14", good, "y" + package.substr(1),
       "the update's signature does not match the package"},
      {"another key", "0.2.14", other.sign(tmp.path() / "package", comment_of("0.2.14")), package,
       "the update was signed with another key"},
      {"forged trusted comment", "0.2.14", forged_comment, package,
       "the update's trusted comment does not match its signature"},
      {"not a signature", "0.2.14", "hello", package, "the update's signature is not a minisign signature"},
      {"rollback: an old release offered as a newer version", "0.2.14", sign(package, "0.2.10"), package,
       refused + "it is offered as version 0.2.14 but signed as version 0.2.10"},
      {"signed for another version", "0.2.14", sign(package, "0.2.15"), package,
       refused + "it is offered as version 0.2.14 but signed as version 0.2.15"},
      {"a signature that names no version", "0.2.14",
       signer.sign(tmp.path() / "package", "timestamp:1765500000\tfile:zudodure-dashboard"), package,
       refused + "its signature names no version (no \"version:\" in its trusted comment)"},
      {"a signed version that is not one", "0.2.14", sign(package, "latest"), package,
       refused + "its signed version \"latest\" is not a version"},
      {"a signed script", "0.2.14", sign(script, "0.2.14"), script,
       "the update package is not a program (not an ELF executable)"},
      // A shared library is ET_DYN like a position-independent program; started, it crashes at once.
      {"a signed shared library", "0.2.14", sign(library, "0.2.14"), library,
       "the update package is a shared library, not a program"},
      {"a signed program for another machine", "0.2.14", sign(other_machine, "0.2.14"), other_machine,
       "the update package is a program for another kind of machine"},
      {"a package over plain http from elsewhere", "0.2.14", good, package,
       "the update manifest, platform " + std::string(current_platform()) +
           ": the update address http://192.0.2.1/pkg is refused: plain http is accepted only on this "
           "machine "
           "(loopback); use https",
       "http://192.0.2.1/pkg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish(c.version, c.minisig, false, c.url);
    server.put("/pkg", {200, c.served});
    auto found = check();
    std::string error = !found ? found.error() : !*found ? "no update" : "";
    if (error.empty()) {
      Recorded recorded;
      auto done = download_and_install(**found, key(signer), kRunning, installed, recorded.events());
      error = done ? "installed" : done.error();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(read(installed), old_build);
    EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
  }
}

// The installation checks the release again, before anything is downloaded.
TEST_F(UpdaterRoad, AnInstallOfAReleaseThatIsNotNewerDownloadsNothing) {
  publish("0.2.14", sign(package, "0.2.13"));
  const Update stale{"0.2.13", "", "", {server.url("/pkg"), base64(sign(package, "0.2.13"))}};
  auto done = download_and_install(stale, key(signer), kRunning, installed, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "the update is refused: its signed version 0.2.13 is not newer than the running version 0.2.13");
  EXPECT_EQ(server.requested(), std::vector<std::string>{});
  EXPECT_EQ(read(installed), old_build);
}

// A redirect is followed only to an address the updater accepts: never to plain http elsewhere.
TEST_F(UpdaterRoad, ARedirectToPlainHttpElsewhereIsRefused) {
  publish("0.2.14", sign(package, "0.2.14"));
  server.put("/pkg", {302, "", false, "http://192.0.2.1/pkg"});
  auto found = check();
  ASSERT_TRUE(found && *found);
  auto done = download_and_install(**found, key(signer), kRunning, installed, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "the update address http://192.0.2.1/pkg is refused: plain http is accepted only on this machine "
            "(loopback); use https");
  EXPECT_EQ(read(installed), old_build);
  EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
}

TEST_F(UpdaterRoad, UnreachableOrFailingServersAreReportedAndChangeNothing) {
  auto unreachable = check_for_update("http://127.0.0.1:1/latest.json", kRunning, key(signer));
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("cannot download http://127.0.0.1:1/latest.json: "))
      << unreachable.error();

  auto missing = check_for_update(server.url("/nothing.json"), kRunning, key(signer));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "cannot download " + server.url("/nothing.json") + ": the server answered 404");

  server.put("/dashboard/latest.json", {200, "<html>maintenance</html>"});
  auto broken = check();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the update manifest is not valid JSON");

  // A manifest over plain http from another machine is not even asked for.
  auto elsewhere = check_for_update("http://192.0.2.1/dashboard/latest.json", kRunning, key(signer));
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(
      elsewhere.error(),
      "the update address http://192.0.2.1/dashboard/latest.json is refused: plain http is accepted only on "
      "this machine (loopback); use https");

  publish("0.2.14", sign(package, "0.2.14"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  server.put("/pkg", {500, "oops"});
  auto done = download_and_install(**found, key(signer), kRunning, installed, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot download " + server.url("/pkg") + ": the server answered 500");
  EXPECT_EQ(read(installed), old_build);
}

TEST_F(UpdaterRoad, AnInstallThatCannotWriteKeepsTheOldFile) {
  publish("0.2.14", sign(package, "0.2.14"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  auto gone = installed.parent_path() / "moved-away";
  auto done = download_and_install(**found, key(signer), kRunning, gone, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("cannot install the update (" + gone.string() + "): "))
      << done.error();

  auto dir = tmp.path() / "a-directory";
  fs::create_directories(dir);
  done = download_and_install(**found, key(signer), kRunning, dir, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot install the update: " + dir.string() + " is not a regular file");
  EXPECT_EQ(read(installed), old_build);
}

// A download that moves less than the limit in a window ends with the reason, leaves nothing behind and
// may be tried again; one that keeps moving enough goes on for longer than a window.
TEST_F(UpdaterRoad, ADownloadThatStallsEndsAndMayBeTriedAgain) {
  publish("0.2.14", sign(package, "0.2.14"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  const StallLimit limit{1024, std::chrono::seconds(1)};

  // A byte every 100 ms: 10 bytes a second, however long the server would go on.
  FileReply trickle(200, package);
  trickle.piece = 1;
  trickle.pause = std::chrono::milliseconds(100);
  server.put("/pkg", trickle);
  const auto began = std::chrono::steady_clock::now();
  auto stalled = download_and_install(**found, key(signer), kRunning, installed, {}, limit);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "cannot download " + server.url("/pkg") + ": less than 1 KiB arrived in 1 s");
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
  EXPECT_EQ(read(installed), old_build);
  EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"}) << "the partial download is gone";

  // 12 KiB every 100 ms: about 3 s in all, three windows, each with far more than the limit.
  FileReply steady(200, package);
  steady.piece = 12 * 1024;
  steady.pause = std::chrono::milliseconds(100);
  server.put("/pkg", steady);
  auto done = download_and_install(**found, key(signer), kRunning, installed, {}, limit);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read(installed), package);
}

// A server that trickles the head of its answer (a byte now and then, never the whole head in a window)
// holds the download no longer than a download that trickles its body.
TEST_F(UpdaterRoad, AnAnswerWhoseHeadTricklesEndsAsAStall) {
  publish("0.2.14", sign(package, "0.2.14"));
  auto found = check();
  ASSERT_TRUE(found && *found);
  const StallLimit limit{1024, std::chrono::seconds(1)};
  // 10 bytes a second of a head of about 700 bytes: a minute and more, unless the stall ends it.
  FileReply trickle(200, package);
  trickle.head_padding = 600;
  trickle.piece = 1;
  trickle.pause = std::chrono::milliseconds(100);
  server.put("/pkg", trickle);
  auto running = std::async(std::launch::async, [&] {
    return download_and_install(**found, key(signer), kRunning, installed, {}, limit);
  });
  // Many windows: a busy machine is slow, but a stalled request must not wait for the head's end.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the download waited for the trickled head";
  auto stalled = running.get();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "cannot download " + server.url("/pkg") + ": less than 1 KiB arrived in 1 s");
  EXPECT_EQ(read(installed), old_build);
  EXPECT_EQ(app_dir(), std::vector<std::string>{"zudodure-dashboard"});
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
