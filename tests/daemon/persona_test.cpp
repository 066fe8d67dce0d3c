/*
 * Checks the persona texts and the upgrade that brings an agent's persona file up to date.
 * SOUL_TEMPLATE must hold six headings in a fixed order, each on a line of its own, plus a set of
 * fixed phrases and tool names. BROWSER_SECTION and FILESYSTEM_DESKTOP_SECTION are the blocks the
 * upgrade appends. upgraded_persona is a pure string transform checked case by case.
 * write_persona_if_missing, upgrade_persona and soul_path are run on a temporary agent directory
 * in the order the application uses them: write when missing, then upgrade in place.
 */
#include "persona.h"

#include <gtest/gtest.h>

#include "daemon_fixture.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Copied into strings once so expected outputs can be built by concatenation.
const std::string kBrowser(BROWSER_SECTION);
const std::string kFilesystemDesktop(FILESYSTEM_DESKTOP_SECTION);

TEST(PersonaTexts, TemplateHeadingsInOrderAsLinesOfTheirOwn) {
  const std::string text(SOUL_TEMPLATE);
  const std::vector<std::string> headings = {
      "# ZIDEVE AGENT SOUL\n",    "\n## Self-Learning and Memory\n",
      "\n## Filesystem Access\n", "\n## Workspace Layout \xE2\x80\x94 Where framework files go\n",
      "\n## Desktop Control\n",   "\n## Browser Interaction\n",
  };
  // Only the first heading lacks a leading "\n", so it must sit at offset 0; each later one
  // carries the newline before it and can only match at the start of a line.
  EXPECT_TRUE(text.starts_with(headings[0]));
  std::size_t at = 0;
  for (const auto& heading : headings) {
    // The search starts where the previous heading ended, so a heading placed before its
    // predecessor is not found and the test fails.
    std::size_t found = text.find(heading, at);
    ASSERT_NE(found, std::string::npos) << heading;
    at = found + heading.size();
  }
  // The first heading has no newline before it, so only the other five count; any further line
  // starting with "#" would raise the count.
  EXPECT_EQ(test::count(text, "\n#"), 5u);  // no other heading lines
  // Exactly one trailing newline: with two, the second check fails.
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
}

TEST(PersonaTexts, QuotedLinesToolNamesAndPaths) {
  const std::string text(SOUL_TEMPLATE);
  // Each phrase only has to appear somewhere; neither order nor count is checked. A trailing "\n"
  // pins a phrase to the end of a line.
  for (const char* fixed :
       {"You are Zideve, built by Zideve AI Systems.\n",
        "Core identity:\n",
        "Behavior rules:\n",
        "Engineering stance:\n",
        "Communication style:\n",
        "Never fabricate file contents, command output, or external facts.",
        "No hype, no fluff.",
        "You are capable of learning and improving over time. Use these capabilities actively:\n",
        "**After completing significant work:**\n",
        "5 = critical insight, 3 = useful, 1 = minor note",
        "**Before starting a task:**\n",
        "**When to create skills:**\n",
        "`<memory-context>`",
        "`reflect`",
        "`skill_candidate`",
        "`recall`",
        "`session_search`",
        "`skill_create`",
        "| Content type | Correct path |",
        "| Skill SKILL.md files | workspace/skills/<skill-name>/SKILL.md |",
        "| MCP server configs / folders | workspace/mcp/<server-name>/ |",
        "| Role definitions | workspace/roles/<role-name>/ |",
        "**Skills rule:**",
        "workspace/skills/<name>/SKILL.md",
        "**MCP rule:**",
        "`screenshot`",
        "`mouse_click`",
        "`mouse_move`",
        "`mouse_drag`",
        "`scroll`",
        "`type_text`",
        "`key_press`",
        "`cmd+c`",
        "`launch_app`",
        "System Settings \xE2\x86\x92 Privacy & Security",
        "**Skill candidate -> real skill pipeline:**\n",
        "**Learning hygiene:**\n",
        "`correction`",
        "`fact`",
        "`browser_navigate`",
        "`browser_click`",
        "`browser_type`",
        "`browser_take_screenshot`",
        "`clarify`",
        "`browser_snapshot`"})
    EXPECT_NE(text.find(fixed), std::string::npos) << fixed;
}

TEST(PersonaTexts, SectionsAppendedByTheUpgrade) {
  // Two leading newlines leave one blank line before the heading when the section is appended to
  // text that ends in "\n".
  EXPECT_TRUE(kBrowser.starts_with("\n\n## Browser Interaction\n"));
  EXPECT_TRUE(std::string(SOUL_TEMPLATE).ends_with(kBrowser));
  // substr(2) drops the two leading newlines, so this rebuilds the same blank-line join that the
  // upgrade produces.
  EXPECT_TRUE(std::string(SOUL_TEMPLATE).ends_with("\n\n" + kBrowser.substr(2)));

  EXPECT_TRUE(kFilesystemDesktop.starts_with("\n\n## Filesystem Access\n"));
  EXPECT_NE(kFilesystemDesktop.find("\n\n## Desktop Control\n"), std::string::npos);
  EXPECT_TRUE(kFilesystemDesktop.ends_with("System Settings \xE2\x86\x92 Privacy & Security.\n"));
  EXPECT_EQ(kFilesystemDesktop.find("**"), std::string::npos);  // without the two labelled lists
  // Two headings: Filesystem Access and Desktop Control. The template's Workspace Layout heading
  // between them is not part of this block.
  EXPECT_EQ(test::count(kFilesystemDesktop, "\n#"), 2u);
}

// As the cases show, the upgrade looks for "## Browser Interaction" and "## Desktop Control"
// anywhere as case-sensitive substrings. Mid-line quotes and "###" lines therefore count, while a
// lowercase heading does not. "## Filesystem Access" alone does not stop the filesystem block from
// being appended. The browser block always comes first.
TEST(PersonaUpgrade, AppendsMissingSectionsInOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"old persona\n", "old persona\n" + kBrowser + kFilesystemDesktop},
      {"old\n## Desktop Control\nx\n", "old\n## Desktop Control\nx\n" + kBrowser},
      {"## Browser Interaction\n", "## Browser Interaction\n" + kFilesystemDesktop},
      {"## Filesystem Access\nmine\n", "## Filesystem Access\nmine\n" + kBrowser + kFilesystemDesktop},
      {"See \"## Browser Interaction\" and the ## Desktop Control part.",
       "See \"## Browser Interaction\" and the ## Desktop Control part."},
      {"### Browser Interaction\n#### Desktop Control\n", "### Browser Interaction\n#### Desktop Control\n"},
      {"## browser interaction\n## Desktop Control\n",
       "## browser interaction\n## Desktop Control\n" + kBrowser},
      {"", kBrowser + kFilesystemDesktop},
      {std::string(SOUL_TEMPLATE), std::string(SOUL_TEMPLATE)},
  };
  // The input is printed with each failure, so a failing case is easy to find.
  for (const auto& [before, after] : cases) EXPECT_EQ(upgraded_persona(before), after) << before;
}

TEST(PersonaFile, WrittenOnceAndUpgradedInPlace) {
  test::TempDir temp;
  const fs::path agent = temp.path();
  fs::create_directories(agent / "config");

  // A missing file is neither created nor reported by the upgrade.
  upgrade_persona(agent);  // missing: not created here
  EXPECT_FALSE(fs::exists(soul_path(agent)));

  ASSERT_TRUE(write_persona_if_missing(agent));
  EXPECT_EQ(read_file(soul_path(agent)), SOUL_TEMPLATE);

  write_file(soul_path(agent), "mine\n");
  // Success is returned both when the file is written and when it is already present.
  ASSERT_TRUE(write_persona_if_missing(agent));  // present: left alone
  EXPECT_EQ(read_file(soul_path(agent)), "mine\n");

  upgrade_persona(agent);
  EXPECT_EQ(read_file(soul_path(agent)), "mine\n" + kBrowser + kFilesystemDesktop);
  // The modification time is moved back an hour, so any rewrite would show as a changed mtime even
  // when the clock has a coarse resolution.
  fs::last_write_time(soul_path(agent), fs::last_write_time(soul_path(agent)) - std::chrono::hours(1));
  auto mtime = fs::last_write_time(soul_path(agent));
  upgrade_persona(agent);  // both headings present now: not written
  EXPECT_EQ(fs::last_write_time(soul_path(agent)), mtime);

  write_file(soul_path(agent), "bad \xff bytes\n");
  // Neither heading is present, yet nothing is appended, because the file is not valid UTF-8.
  upgrade_persona(agent);  // not UTF-8: left alone
  EXPECT_EQ(read_file(soul_path(agent)), "bad \xff bytes\n");

  fs::remove_all(agent / "config");
  auto failed = write_persona_if_missing(agent);
  ASSERT_FALSE(failed.has_value());
  // The error is the system's message for the failed write once the config directory is gone.
  EXPECT_EQ(failed.error(), "No such file or directory");
}

}  // namespace
}  // namespace zd
