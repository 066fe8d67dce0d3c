// The updater service through the shell: what `check` answers, the download events the page receives in
// order, and the refusals; keys and signatures made with the minisign tool. Nothing is installed here:
// the shell's executable is this test program, so every download below is one that must be refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fake_backend.h"
#include "file_server.h"
#include "services/services.h"
#include "temp_dir.h"
#include "updater/install.h"
#include "whole_file.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

std::string base64_cli(const fs::path& file) {
  auto out = file.string() + ".b64";
  EXPECT_EQ(std::system(("base64 -w0 " + file.string() + " > " + out).c_str()), 0);
  return read_whole_file(out).value();
}

struct UpdaterServiceTest : ::testing::Test {
  test::TempDir tmp;
  test::FileServer server;
  std::shared_ptr<test::BackendRecord> record = std::make_shared<test::BackendRecord>();
  std::unique_ptr<Shell> shell;
  std::string executable_before;

  void SetUp() override {
    auto dir = tmp.path();
    ASSERT_EQ(std::system(("minisign -G -W -p " + (dir / "k.pub").string() + " -s " +
                           (dir / "k.sec").string() + " >/dev/null 2>&1")
                              .c_str()),
              0);
    std::ofstream(dir / "package") << "a package";
    ASSERT_EQ(
        std::system(("minisign -S -s " + (dir / "k.sec").string() + " -m " + (dir / "package").string() +
                     " -t \"$(printf 'timestamp:1765500000\\tfile:zudodure-dashboard\\tversion:0.2.14')\"" +
                     " >/dev/null 2>&1")
                        .c_str()),
        0);
    build_shell();
  }
  void build_shell() {
    auto dir = tmp.path();
    auto context = test::test_context(parse_access_table(
        R"({"window": "main", "local": true, "grants": {"updater": ["check", "download_and_install", "undone"]}, "scopes": {}})"));
    context.version = "0.2.13";
    context.service_settings["updater"] = {{"endpoints", {server.url("/latest.json")}},
                                           {"pubkey", base64_cli(dir / "k.pub")}};
    ShellBuilder builder;
    builder.plugin(updater_service());
    auto built = builder.build(std::move(context), std::make_unique<test::FakeBackend>(record));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
    executable_before = read_whole_file(shell->executable().value()).value();
  }
  void TearDown() override {
    if (shell) {
      EXPECT_EQ(read_whole_file(shell->executable().value()).value(), executable_before);
    }
  }

  void publish(const std::string& version, const std::string& served) {
    server.put("/latest.json", {200, R"({"version":")" + version +
                                         R"(","notes":"n","pub_date":"d","platforms":{"linux-x86_64":)"
                                         R"({"url":")" +
                                         server.url("/pkg") + R"(","signature":")" +
                                         base64_cli(tmp.path() / "package.minisig") + R"("}}})"});
    server.put("/pkg", {200, served});
  }
  std::pair<bool, std::string> call(const std::string& command) {
    test::Answers answers;
    shell->dispatch(
        test::call_from("plugin:updater|" + command, nlohmann::json::object(), answers.responder()));
    auto answer = answers.wait();
    test::run_posted(*record);
    return answer;
  }
};

TEST_F(UpdaterServiceTest, CheckAnswersTheUpdateOrNull) {
  publish("0.2.14", "a package");
  EXPECT_EQ(call("check"),
            std::pair(true, std::string(R"({"notes":"n","pub_date":"d","version":"0.2.14"})")));
  publish("0.2.13", "a package");
  EXPECT_EQ(call("check"), std::pair(true, std::string("null")));
  // A check that found nothing forgets the earlier update.
  EXPECT_EQ(call("download_and_install"),
            std::pair(false, std::string("no update to install: check for one first")));
}

// The version whose update a guard undid is answered for the whole run of the start that found its note,
// and by no later start.
// The note lies beside this test program, which every test of this suite starts as the shell: they run alone.
TEST_F(UpdaterServiceTest, UndoneAnswersTheVersionAGuardUndidSinceTheLastStart) {
  build_shell();  // the fixture's start took any note an interrupted run left
  EXPECT_EQ(call("undone"), std::pair(true, std::string("null")));
  const auto marker = updater::undone_marker(shell->executable().value());
  std::ofstream(marker) << "0.2.14";
  build_shell();
  EXPECT_FALSE(fs::exists(marker));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call("undone"), std::pair(true, std::string(R"("0.2.14")")));
  build_shell();
  EXPECT_EQ(call("undone"), std::pair(true, std::string("null")));
}

TEST_F(UpdaterServiceTest, ATamperedDownloadReportsItsEventsInOrderThenTheRefusal) {
  publish("0.2.14", "a package, changed");
  ASSERT_TRUE(call("check").first);
  auto answer = call("download_and_install");
  EXPECT_EQ(answer, std::pair(false, std::string("the update's signature does not match the package")));
  std::vector<std::string> expected = {
      R"({"data":{"contentLength":18},"event":"Started"})",
      R"({"data":{"chunkLength":18},"event":"Progress"})",
      R"({"event":"Finished"})",
  };
  ASSERT_EQ(record->page_scripts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(record->page_scripts[i].find(R"("updater://download-progress",)" + expected[i]),
              std::string::npos)
        << record->page_scripts[i];
}

TEST(UpdaterServiceSettings, ABrokenKeyOrEndpointStopsTheBuild) {
  struct Case {
    nlohmann::json settings;
    std::string error;
  } cases[] = {
      {{{"endpoints", nlohmann::json::array()}, {"pubkey", "x"}},
       "failed to initialise the updater service: no updater endpoint"},
      {{{"endpoints", {"http://127.0.0.1:1/latest.json"}}, {"pubkey", "bm90IGEga2V5"}},
       "failed to initialise the updater service: the update key is not a minisign public key"},
  };
  for (const auto& c : cases) {
    auto context = test::test_context();
    context.service_settings["updater"] = c.settings;
    ShellBuilder builder;
    builder.plugin(updater_service());
    auto built = builder.build(std::move(context),
                               std::make_unique<test::FakeBackend>(std::make_shared<test::BackendRecord>()));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), c.error);
  }
}

}  // namespace
}  // namespace zd
