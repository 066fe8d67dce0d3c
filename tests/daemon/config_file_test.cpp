/*
 * Checks how an agent's configuration file is created, repaired, replaced and guarded on disk. The
 * ConfigTest fixture makes the agent directories. fresh() lets ensure_config write the first
 * document, and each test then damages the file with write_config or write_file and checks both
 * the next call's result and the exact bytes left behind. Expected text is built with
 * json::dump(2) or expected_default_file, so a comparison checks formatting and key order as well
 * as content. Failures come back as std::expected error strings, which the tests compare word for
 * word or by fragment.
 */
#include "config_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <regex>
#include <set>

#include "agent_dirs.h"
#include "daemon_fixture.h"
#include "persona.h"

namespace zd {
namespace {

using nlohmann::json;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The default document as it must appear on disk: sorted keys, two spaces, no final newline.
std::string expected_default_file(const std::string& token, const std::string& workspace) {
  // The same gateway address appears twice below: once as daemon.gateway_url and once with "/v1"
  // appended as the gateway provider's base_url. Keys are listed alphabetically because
  // nlohmann::json's default object type is a sorted std::map.
  const std::string gw(builtin_gateway_url());
  return "{\n"
         "  \"daemon\": {\n"
         "    \"auth_token\": \"" +
         token +
         "\",\n"
         "    \"browser_headless\": false,\n"
         "    \"filesystem_access_policy\": \"require_approval\",\n"
         "    \"gateway_url\": \"" +
         gw +
         "\",\n"
         "    \"host\": \"127.0.0.1\",\n"
         "    \"max_turns\": 100,\n"
         "    \"mcp_servers\": [\n"
         "      {\n"
         "        \"args\": [\n"
         "          \"-y\",\n"
         "          \"@playwright/mcp@latest\"\n"
         "        ],\n"
         "        \"command\": \"npx\",\n"
         "        \"enabled\": true,\n"
         "        \"name\": \"playwright\",\n"
         "        \"toolset\": \"browser\",\n"
         "        \"transport\": \"stdio\"\n"
         "      }\n"
         "    ],\n"
         "    \"memory_db_path\": \"data/zideve_memory.db\",\n"
         "    \"port\": 8765,\n"
         "    \"proxy_mode\": true,\n"
         "    \"request_timeout_seconds\": 120,\n"
         "    \"shell_exec_policy\": \"require_approval\",\n"
         "    \"soul_path\": \"config/SOUL.md\",\n"
         "    \"workspace_path\": \"" +
         workspace +
         "\"\n"
         "  },\n"
         "  \"default_profile\": \"default\",\n"
         "  \"profiles\": [\n"
         "    {\n"
         "      \"model\": \"gpt-4.1-mini\",\n"
         "      \"name\": \"default\",\n"
         "      \"provider\": \"gateway\",\n"
         "      \"temperature\": 0.2\n"
         "    }\n"
         "  ],\n"
         "  \"providers\": [\n"
         "    {\n"
         "      \"api_key_env\": \"ZUDODURE_TOKEN\",\n"
         "      \"base_url\": \"" +
         gw +
         "/v1\",\n"
         "      \"models\": [\n"
         "        {\n"
         "          \"name\": \"gpt-4.1-mini\",\n"
         "          \"supports_streaming\": true\n"
         "        }\n"
         "      ],\n"
         "      \"name\": \"gateway\"\n"
         "    }\n"
         "  ]\n"
         "}";
}

// Each test gets its own TestApp, so agent directories and files never leak between tests.
struct ConfigTest : ::testing::Test {
  test::TestApp t;
  fs::path dir;
  // This depends on t being declared above it, because members are initialised in declaration
  // order and t.data must already exist.
  fs::path workspace = t.data / "workspace";
  fs::path file;

  void SetUp() override {
    // SetUp only creates directories and never the configuration file, so
    // BrowserHeadlessPreference can test the never-started case.
    dir = *create_agent_dirs(t.app, "agent-1");
    file = config_path(dir);
  }
  // A first start, then the file as a document.
  json fresh() {
    // A failure here is recorded but does not stop the test; json::parse would then throw on the
    // missing or broken file.
    auto first = ensure_config(dir, workspace);
    EXPECT_TRUE(first.has_value());
    return json::parse(read_file(file));
  }
  // Moving the modification time an hour back means any later rewrite shows as a changed time,
  // even on filesystems with coarse timestamps.
  void age_file() { fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1)); }
};

TEST_F(ConfigTest, FirstStartCreatesDirectoriesPersonaAndTheDefaultDocument) {
  // All four subdirectories must exist straight after create_agent_dirs, before any configuration
  // is written.
  for (const char* sub : {"config", "data", "workspace", "logs"})
    EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
  EXPECT_EQ(dir, t.data / "agents" / "agent-1");

  auto result = ensure_config(dir, workspace);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->port, 8765);
  // The pattern is the version-4 UUID form: a fixed "4" opens the third group and one of 8, 9, a
  // or b opens the fourth.
  EXPECT_TRUE(std::regex_match(
      result->token, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << result->token;
  EXPECT_EQ(read_file(file), expected_default_file(result->token, workspace.string()));
  // The persona file is written from SOUL_TEMPLATE on the first start.
  EXPECT_EQ(read_file(soul_path(dir)), SOUL_TEMPLATE);

  // A second start answers the same port and token and leaves the file in place.
  auto again = ensure_config(dir, workspace);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->token, result->token);
  EXPECT_EQ(read_file(file), expected_default_file(result->token, workspace.string()));
}

TEST_F(ConfigTest, PortValuesOutsideTheRangeGiveTheDefaultAndAreLeftInTheFile) {
  json base = fresh();
  // Each pair is the stored value and the port ensure_config must answer. 70000 and 65536 exceed
  // 16 bits, -1 is negative, 8765.5 is not whole, and "8765" and null are not numbers, so all of
  // these give 8765. 0, 9001 and 65535 are kept as written.
  const std::vector<std::pair<json, std::uint16_t>> cases = {{70000, 8765},  {-1, 8765},      {8765.5, 8765},
                                                             {"8765", 8765}, {nullptr, 8765}, {0, 0},
                                                             {9001, 9001},   {65535, 65535},  {65536, 8765}};
  for (const auto& [value, port] : cases) {
    json doc = base;
    doc["daemon"]["port"] = value;
    ASSERT_TRUE(write_config(dir, doc));
    const std::string before = read_file(file);
    auto result = ensure_config(dir, workspace);
    ASSERT_TRUE(result.has_value()) << value.dump();
    EXPECT_EQ(result->port, port) << value.dump();
    // The bad value stays in the file: an out-of-range port is no reason to rewrite it.
    EXPECT_EQ(read_file(file), before) << value.dump();
  }
  json doc = base;
  doc["daemon"].erase("port");
  ASSERT_TRUE(write_config(dir, doc));
  // A missing port member also falls back to 8765.
  EXPECT_EQ(ensure_config(dir, workspace)->port, 8765);
}

TEST_F(ConfigTest, RepairsAreMadeInPlaceAndOtherMembersSurvive) {
  const json base = fresh();
  const std::string gw(builtin_gateway_url());
  const json playwright = playwright_mcp_server(false);
  json headless_entry = playwright_mcp_server(true);
  json other = {{"name", "files"}, {"command", "x"}};
  struct Case {
    const char* name;
    std::function<void(json&)> damage;  // applied to the document on disk
    std::function<void(json&)> repair;  // applied to the damaged document: what ensure_config must produce
  };
  const std::vector<Case> cases = {
      {"gateway url", [](json& d) { d["daemon"]["gateway_url"] = "https://elsewhere.example"; },
       [&](json& d) { d["daemon"]["gateway_url"] = gw; }},
      {"gateway url missing", [](json& d) { d["daemon"].erase("gateway_url"); },
       [&](json& d) { d["daemon"]["gateway_url"] = gw; }},
      {"workspace path", [](json& d) { d["daemon"]["workspace_path"] = "/somewhere/else"; },
       [&](json& d) { d["daemon"]["workspace_path"] = workspace.string(); }},
      {"policy not text", [](json& d) { d["daemon"]["filesystem_access_policy"] = 3; },
       [](json& d) { d["daemon"]["filesystem_access_policy"] = "require_approval"; }},
      {"policy missing", [](json& d) { d["daemon"].erase("filesystem_access_policy"); },
       [](json& d) { d["daemon"]["filesystem_access_policy"] = "require_approval"; }},
      {"gateway providers",
       [&](json& d) {
         // Only entries named exactly "gateway" are repaired, including one that had no base_url
         // at all. "Gateway" (different case), "mine" and a bare string are left alone, and the
         // string must not make the repair fail.
         d["providers"] = json::array({{{"name", "gateway"}, {"base_url", "http://a"}},
                                       {{"name", "mine"}, {"base_url", "http://mine"}},
                                       {{"name", "Gateway"}, {"base_url", "http://b"}},
                                       {{"name", "gateway"}},
                                       "not an object"});
       },
       [&](json& d) {
         d["providers"][0]["base_url"] = gw + "/v1";
         d["providers"][3]["base_url"] = gw + "/v1";
       }},
      {"playwright with --headless while headless is false",
       [&](json& d) {
         // In the wanted document only index 1 changes: the first playwright entry is corrected,
         // while the later duplicate at index 3 and the other entries stay as written.
         d["daemon"]["mcp_servers"] = json::array({other, headless_entry, other, headless_entry});
       },
       [&](json& d) { d["daemon"]["mcp_servers"][1] = playwright; }},
      {"playwright missing", [&](json& d) { d["daemon"]["mcp_servers"] = json::array({other}); },
       [&](json& d) { d["daemon"]["mcp_servers"].push_back(playwright); }},
      {"mcp_servers as text", [](json& d) { d["daemon"]["mcp_servers"] = "playwright"; },
       [&](json& d) { d["daemon"]["mcp_servers"] = json::array({playwright}); }},
      {"headless true wants --headless", [](json& d) { d["daemon"]["browser_headless"] = true; },
       [&](json& d) { d["daemon"]["mcp_servers"][0] = headless_entry; }},
      {"headless not a boolean counts as false",
       [&](json& d) {
         // A non-boolean browser_headless counts as false, so a --headless entry is exchanged for
         // the plain one.
         d["daemon"]["browser_headless"] = "yes";
         d["daemon"]["mcp_servers"] = json::array({headless_entry});
       },
       [&](json& d) { d["daemon"]["mcp_servers"][0] = playwright; }},
  };
  for (const auto& c : cases) {
    json damaged = base;
    // The "custom" member belongs to no repair and must survive every rewrite unchanged.
    damaged["custom"] = {{"kept", true}};
    c.damage(damaged);
    json wanted = damaged;
    // wanted starts from the damaged document, so the only differences allowed in the result are
    // the members that the case's repair touches.
    c.repair(wanted);
    ASSERT_TRUE(write_config(dir, damaged));
    auto result = ensure_config(dir, workspace);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
    // A repair never touches the token; only a missing or unusable token causes replacement.
    EXPECT_EQ(result->token, base["daemon"]["auth_token"]) << c.name;
    EXPECT_EQ(read_file(file), wanted.dump(2)) << c.name;
  }
}

TEST_F(ConfigTest, AFileInOrderIsNotRewritten) {
  json base = fresh();
  // The policy is checked only for being text, not for its value.
  base["daemon"]["filesystem_access_policy"] = "always_allow";  // any text is kept
  base["providers"] = "none";                                   // no list: nothing to repair
  ASSERT_TRUE(write_config(dir, base));
  // With the time moved back, any unneeded rewrite during the next call would change the time
  // checked below.
  age_file();
  const auto mtime = fs::last_write_time(file);
  ASSERT_TRUE(ensure_config(dir, workspace).has_value());
  EXPECT_EQ(fs::last_write_time(file), mtime);
  EXPECT_EQ(read_file(file), base.dump(2));
}

// The replaced file is kept beside the new one as a dated backup, and standard error says where.
TEST_F(ConfigTest, AMissingOrEmptyTokenReplacesTheWholeFileKeepingABackupButNotThePersona) {
  const json base = fresh();
  // Five ways the token becomes unusable: empty, missing, a number, a daemon member that is not an
  // object, and a document that is an array.
  const std::vector<std::function<void(json&)>> damages = {
      [](json& d) { d["daemon"]["auth_token"] = ""; }, [](json& d) { d["daemon"].erase("auth_token"); },
      [](json& d) { d["daemon"]["auth_token"] = 12; }, [](json& d) { d["daemon"] = "text"; },
      [](json& d) { d = json::array({1, 2}); },
  };
  const std::string old_persona = "my own persona\n";
  // A persona written by the user must outlive every replacement of the configuration.
  write_file(soul_path(dir), old_persona);
  std::set<fs::path> backups;
  for (const auto& damage : damages) {
    json doc = base;
    doc["custom"] = 1;
    doc["profiles"].push_back({{"name", "mine"}});
    // These additions, the extra profile and the custom port are all lost: the result port is 8765
    // and the file equals the default document.
    doc["daemon"]["port"] = 9001;
    damage(doc);
    ASSERT_TRUE(write_config(dir, doc));
    const std::string old_text = read_file(file);
    test::StderrCapture err;
    auto result = ensure_config(dir, workspace);
    ASSERT_TRUE(result.has_value()) << doc.dump();
    EXPECT_EQ(result->port, 8765) << doc.dump();
    EXPECT_NE(result->token, base["daemon"]["auth_token"]);
    EXPECT_EQ(read_file(file), expected_default_file(result->token, workspace.string())) << doc.dump();
    EXPECT_EQ(read_file(soul_path(dir)), old_persona);  // neither replaced nor upgraded by that start

    // The first capture group is the backup's path. The name is the configuration file's name plus
    // a timestamp, with an optional numeric suffix so that replacements made within the same
    // second get distinct names, which the insert check below requires.
    std::smatch kept;
    const std::string line = err.text();
    ASSERT_TRUE(std::regex_match(
        line, kept,
        std::regex(
            R"(\[daemon:agent-1\] agent\.config\.json had no usable daemon\.auth_token: replaced it with )"
            R"(defaults and a new token; the old file is kept as (.+/agent\.config\.json\.)"
            R"(\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.bak)\n)")))
        << line;
    const fs::path backup = kept[1].str();
    EXPECT_EQ(backup.parent_path(), file.parent_path());
    EXPECT_EQ(read_file(backup), old_text) << "the replaced file, byte for byte";
    // A backup is as private as the file it replaces.
    EXPECT_EQ(fs::status(backup).permissions(), fs::perms(0600));
    EXPECT_TRUE(backups.insert(backup).second) << "an earlier backup was overwritten";
  }
  // The next start upgrades the persona.
  ASSERT_TRUE(ensure_config(dir, workspace).has_value());
  // Only a start that did not have to replace the token appends the browser and filesystem
  // sections to an existing persona.
  EXPECT_EQ(read_file(soul_path(dir)),
            old_persona + std::string(BROWSER_SECTION) + std::string(FILESYSTEM_DESKTOP_SECTION));
}

TEST_F(ConfigTest, AFileThatDoesNotParseIsNeverReplaced) {
  fresh();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{ \"daemon\": ", "parse error at line 1, column 13"},
      {"{\n  \"daemon\": {}\n  \"x\": 1\n}", "parse error at line 3"},
      {"", "parse error at line 1, column 1"},
      {"{\"daemon\": {\"auth_token\": \"\xff\"}}", "stream did not contain valid UTF-8"},
  };
  for (const auto& [text, fragment] : cases) {
    write_file(file, text);
    auto result = ensure_config(dir, workspace);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_NE(result.error().find(fragment), std::string::npos) << result.error();
    // A file that fails to parse is left byte for byte, and no backup or default document is
    // written.
    EXPECT_EQ(read_file(file), text);
  }
}

// Input from a file is bounded: a member nested 200,000 deep (with a usable token) is refused with a
// clear text instead of exhausting the stack, as are a file too large and one that is not a regular file.
TEST_F(ConfigTest, DeepLargeOrEndlessFilesAreRefusedAndLeftAlone) {
  json base = fresh();
  base["daemon"]["gateway_url"] = "https://elsewhere.example";  // so that the file would be rewritten
  // The compact dump loses its closing brace, so a new member can be appended and the object
  // closed again.
  std::string deep = base.dump();
  deep.pop_back();  // the closing brace
  deep += ",\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  std::string large = base.dump(2);
  // The spaces go just before the final brace, so the text stays valid JSON yet exceeds
  // kMaxConfigBytes.
  large.insert(large.size() - 1, std::string(kMaxConfigBytes, ' '));
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nested", deep, "agent.config.json is nested more than 512 levels deep"},
      {"large", large, "agent.config.json is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    write_file(file, c.text);
    auto result = ensure_config(dir, workspace);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.error);
    // The headless switch reads through the same bounds and refuses with the same text.
    EXPECT_EQ(set_browser_headless_pref(dir, true).error(), c.error);
    EXPECT_EQ(read_file(file), c.text) << c.name;
  }
  // Nesting up to the bound is read as before.
  json nested = base;
  // The loop nests 510 single-element arrays under "deep" below the root object, staying inside
  // the 512-level bound named above.
  json* at = &nested["deep"];
  for (int i = 0; i < 510; ++i) at = &((*at = json::array({nullptr}))[0]);
  ASSERT_TRUE(write_config(dir, nested));
  EXPECT_TRUE(ensure_config(dir, workspace).has_value());

  fs::remove(file);
  // Opening a FIFO for reading blocks until a writer appears, so this call returns only if
  // ensure_config refuses the FIFO without such a blocking read.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(ensure_config(dir, workspace).error(), "agent.config.json is not a regular file");
}

// Files are written whole into a new file that is renamed over the old one, readable by the user only, and
// never through a link that leads out of the agent directory.
TEST_F(ConfigTest, WritesAreAtomicPrivateAndStayInsideTheAgentDirectory) {
  json base = fresh();
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  // The agent directory itself is made readable by the user only.
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700));

  // An older file readable by others is made private; an older directory too.
  fs::permissions(file, fs::perms(0644));
  fs::permissions(dir, fs::perms(0755));
  // A second create_agent_dirs tightens the directory back to 0700, and ensure_config then
  // tightens the file to 0600.
  ASSERT_TRUE(create_agent_dirs(t.app, "agent-1").has_value());
  ASSERT_TRUE(ensure_config(dir, workspace).has_value());
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700));

  // A rewrite is a new file (another inode), not the old one overwritten.
  struct stat before {};
  ::stat(file.c_str(), &before);
  ASSERT_TRUE(set_browser_headless_pref(dir, true));
  struct stat after {};
  ::stat(file.c_str(), &after);
  // A different inode shows the new text was written to another file and renamed over the old one.
  EXPECT_NE(before.st_ino, after.st_ino);
  // Temporary files have names starting with a dot; none may remain once a write finishes.
  for (const auto& entry : fs::directory_iterator(dir / "config"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a temporary file stayed";

  const fs::path outside = t.temp.path() / "outside";
  fs::create_directories(outside);
  const std::string refused = "refusing to write agent.config.json: it leads outside the agent directory";

  // A dangling link out of the directory: nothing is written there, the start is refused.
  fs::remove(file);
  // The link's target does not exist, so writing through it would create a file outside the agent
  // directory.
  fs::create_symlink(outside / "agent.config.json", file);
  EXPECT_EQ(ensure_config(dir, workspace).error(), refused);
  EXPECT_FALSE(fs::exists(outside / "agent.config.json"));
  // Into a missing directory elsewhere, and the `config` directory itself leading out.
  fs::remove(file);
  fs::create_symlink(outside / "missing" / "agent.config.json", file);
  EXPECT_EQ(ensure_config(dir, workspace).error(), refused);
  fs::remove_all(dir / "config");
  // Here the whole config directory leads outside. The refusal names SOUL.md, and the empty check
  // below shows nothing at all was written there.
  fs::create_directory_symlink(outside, dir / "config");
  EXPECT_EQ(ensure_config(dir, workspace).error(),
            "refusing to write SOUL.md: it leads outside the agent directory");
  EXPECT_TRUE(fs::is_empty(outside));
  fs::remove(dir / "config");
  fs::create_directories(dir / "config");

  // A link that stays inside is written through: the link stays, its target is replaced.
  ASSERT_TRUE(write_config(dir, base));
  fs::rename(file, dir / "data" / "real.json");
  // The relative target is resolved from the config directory and stays inside the agent
  // directory, so it is written through.
  fs::create_symlink("../data/real.json", file);
  ASSERT_TRUE(set_browser_headless_pref(dir, false));
  EXPECT_TRUE(fs::is_symlink(file));
  // The new document lands in the link's target, and the link itself remains a link.
  EXPECT_EQ(json::parse(read_file(dir / "data" / "real.json"))["daemon"]["browser_headless"], false);

  // A persona linked to a file outside is read but never written: the upgrade leaves it as it is.
  write_file(outside / "SOUL.md", "an old persona\n");
  fs::remove(soul_path(dir));
  fs::create_symlink(outside / "SOUL.md", soul_path(dir));
  ASSERT_TRUE(ensure_config(dir, workspace).has_value());
  // Without the link, this start would have appended the persona sections, as the token test
  // shows.
  EXPECT_EQ(read_file(outside / "SOUL.md"), "an old persona\n");
}

// A write that fails half-way (here: the file-size limit) leaves the old file whole and no temporary one.
TEST(ReplaceWholeFile, AFailureHalfWayLeavesTheOldFileWhole) {
  TempDir temp;
  const fs::path file = temp.path() / "agent.config.json";
  write_file(file, "the old, whole contents");
  // The limit is set in a forked child so that it never affects the test process.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 100000 bytes against a 4096-byte limit makes the write fail partway through the temporary
    // file.
    auto written = replace_whole_file(file, std::string(100000, 'n'), fs::perms(0600));
    ::_exit(!written && written.error() == "File too large" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  // The child exits 0 only if the write failed with the system's text for EFBIG.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail as arranged";
  EXPECT_EQ(read_file(file), "the old, whole contents");
  // One entry means the temporary file was removed and only the old file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigTest, AFailedWriteReportsTheSystemText) {
  fs::remove_all(dir / "config");
  // A regular file stands where the config directory belongs, so creating anything inside it fails
  // with ENOTDIR.
  write_file(dir / "config", "a file where the directory belongs");
  auto result = ensure_config(dir, workspace);
  ASSERT_FALSE(result.has_value());
  // The system's error text is returned as it is, with nothing added.
  EXPECT_EQ(result.error(), "Not a directory");
}

TEST_F(ConfigTest, DeletedPersonaIsNotRecreatedByALaterStart) {
  fresh();
  fs::remove(soul_path(dir));
  // A later start does not write the persona again; it is created only on the first start.
  ASSERT_TRUE(ensure_config(dir, workspace).has_value());
  EXPECT_FALSE(fs::exists(soul_path(dir)));
}

TEST_F(ConfigTest, BrowserHeadlessPreference) {
  // Never started: the missing file is reported and nothing is created.
  auto missing = set_browser_headless_pref(dir, true);
  ASSERT_FALSE(missing.has_value());
  // The switch does not create a configuration; the missing file is reported with the system's
  // text.
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(file));

  json base = fresh();
  ASSERT_TRUE(set_browser_headless_pref(dir, true));
  json doc = json::parse(read_file(file));
  EXPECT_EQ(doc["daemon"]["browser_headless"], true);
  EXPECT_EQ(doc["daemon"]["mcp_servers"], json::array({playwright_mcp_server(true)}));
  json wanted = base;
  wanted["daemon"]["browser_headless"] = true;
  // Apart from these two members the document is unchanged, and mcp_servers is replaced by a
  // single headless playwright entry.
  wanted["daemon"]["mcp_servers"] = json::array({playwright_mcp_server(true)});
  EXPECT_EQ(read_file(file), wanted.dump(2));

  // Written even when nothing changes.
  age_file();
  auto mtime = fs::last_write_time(file);
  ASSERT_TRUE(set_browser_headless_pref(dir, true));
  // age_file guarantees the rewrite shows as a changed time even when the value was already true.
  EXPECT_NE(fs::last_write_time(file), mtime);

  // A missing or null daemon member, or a null document, becomes an object.
  for (const char* text : {"{}", "{\"daemon\": null}", "null"}) {
    write_file(file, text);
    ASSERT_TRUE(set_browser_headless_pref(dir, false)) << text;
    EXPECT_EQ(
        json::parse(read_file(file)),
        (json{{"daemon",
               {{"browser_headless", false}, {"mcp_servers", json::array({playwright_mcp_server(false)})}}}}))
        << text;
  }
  // Nowhere to put the choice: refused, file untouched.
  for (const char* text : {"[1]", "{\"daemon\": 5}", "{\"daemon\": []}"}) {
    write_file(file, text);
    auto result = set_browser_headless_pref(dir, true);
    EXPECT_FALSE(result.has_value()) << text;
    EXPECT_EQ(read_file(file), text);
  }
  write_file(file, "{");
  auto broken = set_browser_headless_pref(dir, true);
  ASSERT_FALSE(broken.has_value());
  // A parse error is reported, not replaced with defaults.
  EXPECT_NE(broken.error().find("parse error"), std::string::npos);
}

TEST(PlaywrightEntry, ArgumentsFollowTheHeadlessChoice) {
  EXPECT_EQ(
      playwright_mcp_server(false).dump(),
      R"({"args":["-y","@playwright/mcp@latest"],"command":"npx","enabled":true,"name":"playwright","toolset":"browser","transport":"stdio"})");
  // The headless choice only appends "--headless" as the third argument.
  EXPECT_EQ(playwright_mcp_server(true)["args"], json::array({"-y", "@playwright/mcp@latest", "--headless"}));
}

TEST(EnsureMcpServers, EqualEntryLeavesTheDocumentUntouched) {
  // Key order inside the entry is irrelevant to the comparison.
  json doc = {{"daemon", {{"mcp_servers", json::array({playwright_mcp_server(false)})}}}};
  json before = doc;
  // False means nothing was changed, and the document compares equal to its copy.
  EXPECT_FALSE(ensure_mcp_servers(doc));
  EXPECT_EQ(doc, before);
  // List order inside the entry counts.
  doc["daemon"]["mcp_servers"][0]["args"] = json::array({"@playwright/mcp@latest", "-y"});
  // True once the entry differed, and the whole entry is replaced by the canonical one.
  EXPECT_TRUE(ensure_mcp_servers(doc));
  EXPECT_EQ(doc["daemon"]["mcp_servers"][0], playwright_mcp_server(false));
}

}  // namespace
}  // namespace zd
